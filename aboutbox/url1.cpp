// The hyperlink label URL: its property writers and their ordering rules, its look, the
// click that opens the address, and GetOpenCommand over the classes-root registry.
#include "aboutbox/url1.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFont>
#include <QMouseEvent>
#include <QPalette>
#include <cmath>

#include "aboutbox/linkhand.h"
#include "platform/core/exceptions.h"
#include "platform/shell/launcher.h"
#include "platform/shell/maillib.h"
#include "platform/shell/registry.h"
#include "platform/ui/application.h"

namespace {

[[maybe_unused]] const bool kHandResource = ui::RegisterCursorResource(crLinkHand, &LinkHandCursor);

const QString kHttpPrefix = QStringLiteral("http://");
const QString kMailtoPrefix = QStringLiteral("mailto:");

const QString& Prefix(TkyLinkType type) {
  return type == TkyLinkType::mailto ? kMailtoPrefix : kHttpPrefix;
}

// Lower case for 'A' to 'Z' only; every other character stays as it is.
QString AsciiLower(QString s) {
  for (QChar& c : s)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() - u'A' + u'a');
  return s;
}

}  // namespace

QColor ColorToQColor(TColor color) {
  const auto bits = static_cast<std::uint32_t>(color);
  if (bits & 0x80000000u) {
    const QPalette palette = QApplication::palette();
    switch (bits & 0xFFu) {
      case 0x0F:  // button face
        return palette.color(QPalette::Button);
      case 0x05:  // window
        return palette.color(QPalette::Base);
      case 0x08:  // window text
      default:
        return palette.color(QPalette::WindowText);
    }
  }
  return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                static_cast<int>((bits >> 16) & 0xFF));
}

QFont TFont::ToQFont() const {
  QFont font(QString::fromStdString(Name));
  // Heights are pixels at 96 per inch; as points they scale with the screen.
  font.setPointSizeF(std::abs(Height) * 72.0 / 96.0);
  font.setBold(Style & fsBold);
  font.setItalic(Style & fsItalic);
  font.setUnderline(Style & fsUnderline);
  font.setStrikeOut(Style & fsStrikeOut);
  if (Pitch == TFontPitch::fpFixed) font.setFixedPitch(true);
  return font;
}

TFont TFont::FromQFont(const QFont& font, TColor color) {
  TFont f;
  f.Name = font.family().toStdString();
  f.Height = font.pixelSize() > 0 ? -font.pixelSize()
                                  : -static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
  f.Pitch = font.fixedPitch() ? TFontPitch::fpFixed : TFontPitch::fpDefault;
  f.Style = static_cast<TFontStyles>((font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
                                     (font.underline() ? fsUnderline : 0) |
                                     (font.strikeOut() ? fsStrikeOut : 0));
  f.Charset = DEFAULT_CHARSET;
  f.Color = color;
  return f;
}

std::string GetOpenCommand(const std::string& Extension) {
  std::string result;
  // The registry object closes whatever key is open when it goes, also on an error.
  shell::Registry reg;
  reg.SetRootKey(shell::HKEY_CLASSES_ROOT);
  if (!reg.OpenKey("\\" + Extension, false)) return result;
  const std::string fileType = reg.ReadString("");
  // Both paths start at the root; a named file type without a command key does not fall
  // back to the extension's own.
  const std::string commandKey =
      "\\" + (fileType.empty() ? Extension : fileType) + "\\shell\\open\\command";
  if (!reg.OpenKey(commandKey, false)) return result;
  const std::string command = reg.ReadString("");
  if (!command.empty()) result = command;
  return result;
}

URL::URL(QWidget* owner) : QLabel(nullptr) {
  // The label base's defaults. Text is never markup, and '&' marks nothing without a buddy.
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  resize(65, 17);

  ui::ScreenCursors().SetCursor(crLinkHand, ui::LoadCursor(crLinkHand));
  // LinkType is still http: every new label starts with the web-browser check.
  CheckLinkHandler();

  FLinkFont = std::make_unique<TFont>();
  FLinkFont->Assign(Font());
  FLinkFont->Color = clBlue;
  FLinkFont->Style = static_cast<TFontStyles>(FLinkFont->Style | fsUnderline);

  FPassiveFont = std::make_unique<TFont>();
  FPassiveFont->Assign(Font());

  SetURL(kPlaceholderWebAddress);
  UpdateAppearance();
  SetShowAccelChar(false);
  // Stored, not written: the hint stays empty until the link text is next composed.
  FURLAsHint = true;

  if (owner) setParent(owner);
}

// The fonts go first, then the base; unique_ptr members are destroyed before QLabel.
URL::~URL() {
  FLinkFont.reset();
  FPassiveFont.reset();
}

void URL::SetCaption(const QString& caption) {
  FCaptionSet = true;
  SetText(caption);
}

void URL::SetText(const QString& value) {
  if (text() == value) return;
  setText(value);
  FitToText();
}

void URL::SetHint(const QString& hint) {
  hint_ = hint;
  setToolTip(showHint_ ? hint_ : QString());
}

void URL::SetShowHint(bool on) {
  showHint_ = on;
  setToolTip(showHint_ ? hint_ : QString());
}

void URL::SetCursor(ui::TCursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  ui::ApplyCursor(*this, cursor_);
}

void URL::SetAutoSize(bool on) {
  if (on == autoSize_) return;
  autoSize_ = on;
  FitToText();
}

void URL::SetShowAccelChar(bool on) {
  showAccelChar_ = on;
  // Qt draws '&' as itself unless the label has a buddy; this label never takes one.
  setBuddy(nullptr);
}

void URL::FitToText() {
  if (autoSize_) adjustSize();
}

TFont URL::Font() const {
  if (ownFont_) return *ownFont_;
  // Following the parent: its font, or the platform's default font while there is none.
  return parentWidget() ? TFont::FromQFont(font(), clWindowText) : TFont();
}

void URL::SetFont(const TFont& value) {
  // A copy that changes nothing leaves the label taking its parent's font.
  if (Font() == value) return;
  ownFont_ = std::make_unique<TFont>(value);
  setFont(value.ToQFont());
  QPalette p = palette();
  const QColor color = ColorToQColor(value.Color);
  p.setColor(QPalette::Active, QPalette::WindowText, color);
  p.setColor(QPalette::Inactive, QPalette::WindowText, color);
  setPalette(p);
}

void URL::AssignFont(TFont* target, const TFont& source) {
  if (target) target->Assign(source);
}

void URL::SetLinkFont(const TFont& font) { AssignFont(FLinkFont.get(), font); }

void URL::SetPassiveFont(const TFont& font) { AssignFont(FPassiveFont.get(), font); }

bool URL::ActiveAsLink() const {
  return FLabelType == TkyLabelType::Link || (FLabelType == TkyLabelType::Auto && FHandlerFound);
}

void URL::UpdateAppearance() {
  if (ActiveAsLink()) {
    SetFont(*FLinkFont);
    if (!designing_) SetCursor(crLinkHand);
  } else {
    SetFont(*FPassiveFont);
    if (!designing_) SetCursor(ui::crDefault);
  }
}

void URL::SetLabelType(TkyLabelType type) {
  if (type == FLabelType) return;
  FLabelType = type;
  UpdateAppearance();
}

void URL::CheckLinkHandler() {
  if (FLinkType == TkyLinkType::http) {
    // A browser counts only with open commands for both extensions; ".htm" is not looked up
    // when ".html" has none. An error leaves the flag as it was.
    if (GetOpenCommand(".html").empty())
      FHandlerFound = false;
    else
      FHandlerFound = !GetOpenCommand(".htm").empty();
  } else {
    const shell::HMODULE library = shell::LoadLibraryA(shell::kMailLibraryName);
    FHandlerFound = library > 32;
    if (FHandlerFound) shell::FreeLibrary(library);
  }
}

void URL::SetURL(const QString& value) {
  if (value == FURL) return;
  // Stored directly: no handler check, no placeholder swap, no change of look.
  if (value.contains(u'@')) FLinkType = TkyLinkType::mailto;
  if (value.contains(u'/')) FLinkType = TkyLinkType::http;
  const QString head = AsciiLower(value.left(7));
  FURL = (head == kMailtoPrefix || head == kHttpPrefix) ? value.mid(7) : value;
  UpdateText();
}

void URL::SetLinkType(TkyLinkType type) {
  if (type == FLinkType) return;
  FLinkType = type;
  CheckLinkHandler();
  if (type == TkyLinkType::mailto && FURL == kPlaceholderWebAddress)
    FURL = kPlaceholderMailAddress;
  else if (type == TkyLinkType::http && FURL == kPlaceholderMailAddress)
    FURL = kPlaceholderWebAddress;
  UpdateText();
}

void URL::SetShowPrefix(bool on) {
  FShowPrefix = on;
  UpdateText();
}

void URL::SetURLAsHint(bool on) {
  if (on == FURLAsHint) return;
  FURLAsHint = on;
  UpdateHint();
}

void URL::UpdateText() { SetLinkText(FShowPrefix ? Prefix(FLinkType) + FURL : FURL); }

void URL::SetLinkText(const QString& text) {
  if (!FCaptionSet) SetText(text);
  FLinkText = text;
  UpdateHint();
}

void URL::UpdateHint() { SetHint(FURLAsHint ? FLinkText : QString()); }

namespace {

// Stored font properties: "LinkFont.Color", "PassiveFont.Style", ...
constexpr QStringView kLinkFontPrefix = u"LinkFont.";
constexpr QStringView kPassiveFontPrefix = u"PassiveFont.";

// A font attribute as a form definition stores it.
void SetFontAttribute(TFont& font, const QString& attribute, const QVariant& value) {
  if (attribute == u"Charset")
    font.Charset = static_cast<TFontCharset>(value.toInt());
  else if (attribute == u"Color")
    font.Color = static_cast<TColor>(value.toLongLong());
  else if (attribute == u"Height")
    font.Height = value.toInt();
  else if (attribute == u"Name")
    font.Name = value.toString().toStdString();
  else if (attribute == u"Pitch")
    font.Pitch = static_cast<TFontPitch>(value.toInt());
  else if (attribute == u"Style")
    font.Style = static_cast<TFontStyles>(value.toInt());
  else
    throw core::Exception("Property Font." + attribute.toStdString() + " does not exist");
}

}  // namespace

void URL::SetStoredProperty(const QString& name, const QVariant& value) {
  if (name == u"Left")
    move(value.toInt(), y());
  else if (name == u"Top")
    move(x(), value.toInt());
  else if (name == u"Width")
    resize(value.toInt(), height());
  else if (name == u"Height")
    resize(width(), value.toInt());
  else if (name == u"Cursor")
    SetCursor(value.toInt());
  else if (name == u"Hint")
    SetHint(value.toString());
  else if (name == u"ShowHint")
    SetShowHint(value.toBool());
  else if (name == u"AutoSize")
    SetAutoSize(value.toBool());
  else if (name == u"Enabled")
    setEnabled(value.toBool());
  else if (name == u"Visible")
    setVisible(value.toBool());
  else if (name.startsWith(kLinkFontPrefix))
    SetFontAttribute(*FLinkFont, name.mid(kLinkFontPrefix.size()), value);
  else if (name.startsWith(kPassiveFontPrefix))
    SetFontAttribute(*FPassiveFont, name.mid(kPassiveFontPrefix.size()), value);
  else if (name == u"Caption")
    SetCaption(value.toString());
  else if (name == u"URL")
    SetURL(value.toString());
  else if (name == u"URLAsHint")
    SetURLAsHint(value.toBool());
  else if (name == u"ShowPrefix")
    SetShowPrefix(value.toBool());
  else if (name == u"LabelType")
    SetLabelType(static_cast<TkyLabelType>(value.toInt()));
  else if (name == u"LinkType")
    SetLinkType(static_cast<TkyLinkType>(value.toInt()));
  else
    throw core::Exception("Property " + name.toStdString() + " does not exist");
}

void URL::Loaded() { FitToText(); }

void URL::Click() {
  if (OnClick) OnClick(this);
  // Tested on the state the handler left.
  if (!ActiveAsLink()) return;
  const QString target = Prefix(FLinkType) + FURL;
  shell::ShellExecute(nullptr, "open", target.toStdString(), "", "", shell::SW_SHOWNORMAL);
}

void URL::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void URL::mousePressEvent(QMouseEvent* event) {
  // Taken, so the release comes here too.
  event->accept();
  if (event->button() == Qt::LeftButton) pressed_ = true;
}

void URL::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (rect().contains(event->position().toPoint())) ui::Guarded([this] { Click(); });
}

void URL::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click is no press of its own: its release clicks nothing.
  event->accept();
  if (event->button() == Qt::LeftButton) ui::Guarded([this] { DblClick(); });
}

void URL::enterEvent(QEnterEvent* event) {
  // The table may have changed since the number was written.
  ui::ApplyCursor(*this, cursor_);
  QLabel::enterEvent(event);
}

void URL::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitToText();
}
