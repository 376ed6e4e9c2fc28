// The hyperlink label: a label that shows a web or mail address and, when clicked while it is
// active as a link, opens it through the shell. Its look (link or passive font, hand or
// default cursor) is set only at construction and when LabelType changes; its text follows the
// address unless a caption was written. Also GetOpenCommand, the registry lookup behind the
// web-browser check, and the font object the label keeps its two fonts in.
//
// Every writer does exactly its own steps in its own order: loading a form definition sets
// the stored properties one by one through them, and the result depends on that order.
#pragma once

#include <QLabel>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/cursors.h"

class QFont;

// Colours as the form definitions store them: 0x00BBGGRR, or a system colour (high bit set).
using TColor = std::int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWindowText = static_cast<TColor>(0x80000008u);
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000Fu);

// The colour a TColor shows as on this desktop.
QColor ColorToQColor(TColor color);

using TFontStyles = std::uint8_t;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

enum class TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };
using TFontCharset = std::uint8_t;
constexpr TFontCharset DEFAULT_CHARSET = 1;

// A font object: the attributes a form definition records. Height is in pixels at 96 per
// inch, negative for the character height without internal leading.
struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;
  TFontPitch Pitch = TFontPitch::fpDefault;
  TFontStyles Style = 0;
  TFontCharset Charset = DEFAULT_CHARSET;
  TColor Color = clWindowText;

  // Copies face name, height, pitch, style, character set and colour.
  void Assign(const TFont& source) { *this = source; }
  bool operator==(const TFont&) const = default;

  QFont ToQFont() const;
  // The attributes of a Qt font; Qt fonts carry no colour, so that is `color`.
  static TFont FromQFont(const QFont& font, TColor color = clWindowText);
};

// The label's kinds: Auto is a link exactly when a handler for its link type was found.
enum class TkyLabelType : std::uint8_t { Auto = 0, Passive = 1, Link = 2 };
enum class TkyLinkType : std::uint8_t { http = 0, mailto = 1 };

// The hand cursor: cursor resource and screen cursor number 8888.
constexpr ui::TCursor crLinkHand = 8888;

// The addresses a new label starts with, and that a change of link type swaps between.
inline const QString kPlaceholderWebAddress = QStringLiteral("www.example.com");
inline const QString kPlaceholderMailAddress = QStringLiteral("info@example.com");

// The open command the classes root registers for `Extension` (".html"), or empty text.
// Raises shell::ERegistryException for a default value that is not text or cannot be read.
std::string GetOpenCommand(const std::string& Extension);

class URL : public QLabel {
  Q_OBJECT

 public:
  // Builds the label in the construction steps' order, then places it on `owner`. An error
  // on the way (from the registry reads of the handler check) destroys the half-built label
  // and passes on.
  explicit URL(QWidget* owner = nullptr);
  ~URL() override;

  // Properties of the label base.
  QString Caption() const { return text(); }
  // Sets FCaptionSet, then the caption: from now on the caption no longer follows the
  // address.
  void SetCaption(const QString& caption);
  const QString& Hint() const { return hint_; }
  void SetHint(const QString& hint);
  // Whether Hint shows as a tooltip; off in a new label.
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool on);
  ui::TCursor Cursor() const { return cursor_; }
  void SetCursor(ui::TCursor cursor);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  bool ShowAccelChar() const { return showAccelChar_; }
  // The control's own font, which is what is drawn: the platform's default font (TFont's
  // defaults) in a new label, then its parent's, until a write changes it.
  TFont Font() const;
  void SetFont(const TFont& font);
  // The designer's state: UpdateAppearance then leaves the cursor alone.
  bool Designing() const { return designing_; }
  void SetDesigning(bool on) { designing_ = on; }

  // The label's own properties, in the order the class publishes them.
  TFont* LinkFont() const { return FLinkFont.get(); }
  void SetLinkFont(const TFont& font);
  TFont* PassiveFont() const { return FPassiveFont.get(); }
  void SetPassiveFont(const TFont& font);
  // (Caption above.)
  const QString& GetURL() const { return FURL; }
  void SetURL(const QString& value);
  bool URLAsHint() const { return FURLAsHint; }
  void SetURLAsHint(bool on);
  bool ShowPrefix() const { return FShowPrefix; }
  void SetShowPrefix(bool on);
  TkyLabelType LabelType() const { return FLabelType; }
  void SetLabelType(TkyLabelType type);
  TkyLinkType LinkType() const { return FLinkType; }
  void SetLinkType(TkyLinkType type);

  // Events; the sender is the label.
  std::function<void(QObject* Sender)> OnClick;
  std::function<void(QObject* Sender)> OnDblClick;

  // Sets FHandlerFound for the current link type: a web browser (open commands for both
  // ".html" and ".htm") for http, a mail library that loads for mailto.
  void CheckLinkHandler();
  // OnClick, then, when active as a link, the address with its prefix opened through the
  // shell. Run for a press and release of the left button over the label.
  virtual void Click();
  virtual void DblClick();

  // Loading from a form definition: each stored property is set through its writer, in the
  // order stored ("Left", "Hint", "LinkFont.Color", "Caption", "URL", ...); the attributes of
  // LinkFont and PassiveFont change the stored fonts in place. An unknown name raises
  // core::Exception. Loaded runs once all are set.
  void SetStoredProperty(const QString& name, const QVariant& value);
  void Loaded();

  // State that no property shows, for those who need to see it.
  bool HandlerFound() const { return FHandlerFound; }
  const QString& LinkText() const { return FLinkText; }
  bool CaptionSet() const { return FCaptionSet; }
  bool ActiveAsLink() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void AssignFont(TFont* target, const TFont& source);
  void UpdateAppearance();
  void UpdateText();
  void SetLinkText(const QString& text);
  void UpdateHint();
  // The base's caption writer: changes the text only when it differs.
  void SetText(const QString& text);
  void SetShowAccelChar(bool on);
  void FitToText();

  // Base state.
  QString hint_;
  bool showHint_ = false;
  ui::TCursor cursor_ = ui::crDefault;
  bool autoSize_ = true;
  bool showAccelChar_ = true;
  bool designing_ = false;
  std::unique_ptr<TFont> ownFont_;  // null while the font follows the parent's
  bool pressed_ = false;

  // Own state, in declaration order.
  std::unique_ptr<TFont> FLinkFont;
  std::unique_ptr<TFont> FPassiveFont;
  QString FURL;
  QString FLinkText;
  bool FShowPrefix = false;
  bool FCaptionSet = false;
  TkyLabelType FLabelType = TkyLabelType::Auto;
  TkyLinkType FLinkType = TkyLinkType::http;
  bool FHandlerFound = false;
  bool FURLAsHint = false;
};
