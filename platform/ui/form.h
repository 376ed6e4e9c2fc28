// Form: the base of the program's windows. It carries the window settings of a form
// definition (border style and icons, position, client size at 96 pixels per inch), the
// OnClose and OnActivate events, the Close operation, and owns the non-visual components of
// the form (table objects, data sources), which outlive the form's widgets.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QMenuBar;

namespace db {
class DataSource;
}

namespace ui {

enum class CloseAction { None, Hide, Free, Minimize };
enum class BorderStyle { Sizeable, Single };
enum BorderIcon : unsigned { biSystemMenu = 1u, biMinimize = 2u, biMaximize = 4u };
enum class FormPosition { Designed, ScreenCenter };

// Forms are designed at 96 pixels per inch, where their font's text is 13 pixels high.
constexpr int kDesignPixelsPerInch = 96;
constexpr int kDesignTextHeight = 13;

class Form : public QWidget {
  Q_OBJECT

 public:
  explicit Form(QWidget* parent = nullptr);
  ~Form() override;

  // OnClose(action): runs in Close with the action Hide; may change it. An exception stops
  // the close.
  std::function<void(CloseAction&)> OnClose;
  // OnActivate: runs each time the keyboard focus passes into this form from another form
  // of the program (not when the user comes back from another program).
  std::function<void()> OnActivate;

  // Runs OnClose; then for the main form Terminate instead of hiding, for any other form
  // what the action says (Hide: hidden; Free: hidden and destroyed at program end;
  // Minimize; None: nothing). The window's close box and Alt+F4 come here too.
  void Close();

  // Window settings as a form definition gives them. Sizes are pixels at 96 per inch; with
  // Scaled on (the default) they grow with the screen's density.
  void SetBorderStyle(BorderStyle style);
  void SetBorderIcons(unsigned icons);
  void SetPosition(FormPosition position) { position_ = position; }
  // Keeps this window above `owner`'s window (a dialog-type window transient for it, which the
  // window manager raises with its owner) without making it `owner`'s child: the form stays
  // the application's, and disabling the owner leaves it enabled.
  void SetOwner(QWidget* owner);
  void SetScaled(bool on) { scaled_ = on; }
  bool Scaled() const { return scaled_; }
  // The client area is the window without its menu bar (the menu bar found among the
  // form's direct children).
  void SetClientSize(int width, int height);
  QSize ClientSize() const;

  // After the form's widgets exist: the font as "<family>" at `pointSize` in pixels for the
  // screen (Height = -points * dpi / 72), and, on a screen of another density than the
  // design's, every child's place and size scaled by the new text height over `textHeight`.
  // Labels size themselves to their text.
  void ApplyDesignMetrics(int designDpi = kDesignPixelsPerInch, int textHeight = kDesignTextHeight);
  // Called before a form definition's widgets are made: the font it next sets on the form, in
  // points, is turned at once into the pixels ApplyDesignMetrics gives it, so that the widgets
  // made after it start with their final font and ApplyDesignMetrics leaves the font as it is.
  void TakeDesignFontInPixels(int designDpi = kDesignPixelsPerInch);
  // Factor between the design and this screen (1 at 96 pixels per inch, or when not Scaled).
  double ScaleFactor() const;
  int Scale(int designPixels) const;

  // Resolves the data bindings that a form definition carries as the dynamic properties
  // "DataSource" (and "DataField") of its data-aware controls, and "PopupMenu" of a grid.
  void BindDataControls(const std::function<db::DataSource*(const QString& name)>& find);

  // Components owned by the form, destroyed after its widgets, newest first.
  template <class T, class... Args>
  T* Own(Args&&... args) {
    auto holder = std::make_shared<T>(std::forward<Args>(args)...);
    T* raw = holder.get();
    components_.push_back(std::move(holder));
    return raw;
  }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void ApplyWindowFlags();
  void ApplyOwner();
  QFont DesignFont(qreal points, int designDpi) const;
  QMenuBar* FindMenuBar() const;

  std::vector<std::shared_ptr<void>> components_;
  BorderStyle borderStyle_ = BorderStyle::Sizeable;
  unsigned borderIcons_ = biSystemMenu | biMinimize | biMaximize;
  FormPosition position_ = FormPosition::Designed;
  bool scaled_ = true;
  int designFontDpi_ = 0;   // set while the next font set is to be turned into pixels
  qreal designPoints_ = 0;  // the points of the definition's font, once turned into pixels
  QSize clientSize_;
  QPointer<QWidget> owner_;
};

}  // namespace ui
