// The form base: window settings at 96 pixels per inch scaled to the screen, OnClose and
// OnActivate, Close, and the owner a window stays above.
#include "platform/ui/form.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include "platform/core/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/dbedit.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/label.h"

namespace ui {

namespace {

double ScreenDpi(const QWidget* w) {
  const QScreen* s = w->screen();
  // With no screen known, the design resolution is used, which amounts to no scaling.
  return s != nullptr ? s->logicalDotsPerInch() : double(kDesignPixelsPerInch);
}

}  // namespace

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window) { ApplyWindowFlags(); }

Form::~Form() {
  // Done first, while the form still has its widgets and components.
  App().NoteDestroyed(this);
  // The widgets' data links refer to the data sources and table objects, so the widgets go
  // first; then the components, newest first (data sources before their tables).
  while (!children().isEmpty()) delete children().constFirst();
  while (!components_.empty()) components_.pop_back();
}

// Hide is the default, and OnClose may change it. The form is never deleted here, so a hidden one
// can be shown again.
void Form::Close() {
  CloseAction action = CloseAction::Hide;
  if (OnClose) OnClose(action);
  if (action == CloseAction::None) return;
  if (action == CloseAction::Minimize) {
    showMinimized();
    return;
  }
  // Tested after None and Minimize, so a handler can still keep the main form open; any other
  // action on it ends the program instead of hiding the window.
  if (App().MainForm() == this) {
    App().Terminate();
    return;
  }
  hide();
}

void Form::closeEvent(QCloseEvent* event) {
  // Qt's own close never proceeds: Close decides what happens to the window.
  event->ignore();
  Guarded([this] { Close(); });
}

void Form::SetOwner(QWidget* owner) {
  // Set before the flags are applied, since ApplyWindowFlags reads it to choose between a dialog
  // and a plain window.
  owner_ = owner;
  // X11 marks only dialog-type windows as transient for another (WM_TRANSIENT_FOR).
  ApplyWindowFlags();
  ApplyOwner();
}

// A native window made afresh (a change of window flags makes one) forgets its owner, so this
// runs again before every show.
void Form::ApplyOwner() {
  if (owner_ == nullptr) return;
  // The owner may be a widget inside a window, so its top-level window is used. Either handle is
  // null until the native window exists; nothing is set then, and the next show tries again.
  QWindow* ownerWindow = owner_->window()->windowHandle();
  if (windowHandle() != nullptr && ownerWindow != nullptr)
    windowHandle()->setTransientParent(ownerWindow);
}

void Form::showEvent(QShowEvent* event) {
  ApplyOwner();
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, for instance on restoring a minimized
  // window, and must not move a window the user has placed. Each show from the program centres the
  // form again.
  if (event->spontaneous() || position_ != FormPosition::ScreenCenter) return;
  if (const QScreen* s = screen()) {
    const QRect area = s->availableGeometry();
    const QSize frame = frameGeometry().size();
    // A frame of 800 by 600 in an available area of 1920 by 1040 at the origin goes to 560, 220.
    // The frame size is used so that the title bar counts too.
    move(area.left() + (area.width() - frame.width()) / 2,
         area.top() + (area.height() - frame.height()) / 2);
  }
}

bool Form::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) App().NoteActivated(this);
  // Works once after TakeDesignFontInPixels: the first font given in points is turned into pixels.
  // A font already set in pixels reports a point size of -1 and is left alone.
  if (event->type() == QEvent::FontChange && designFontDpi_ != 0 && font().pointSizeF() > 0) {
    // Cleared before setFont, which sends another FontChange and would come back in here.
    const int designDpi = std::exchange(designFontDpi_, 0);
    // Kept because the point size can no longer be read from the font once it is set in pixels;
    // ApplyDesignMetrics needs it.
    designPoints_ = font().pointSizeF();
    setFont(DesignFont(designPoints_, designDpi));
  }
  return QWidget::event(event);
}

void Form::SetBorderStyle(BorderStyle style) {
  borderStyle_ = style;
  ApplyWindowFlags();
  // The style decides between a fixed and a resizable window in SetClientSize, so a size already
  // given is applied again.
  if (clientSize_.isValid()) SetClientSize(clientSize_.width(), clientSize_.height());
}

void Form::SetBorderIcons(unsigned icons) {
  borderIcons_ = icons;
  ApplyWindowFlags();
}

void Form::ApplyWindowFlags() {
  // CustomizeWindowHint switches off Qt's default decorations, leaving only what is named here.
  // The minimize and maximize icons count only together with the system menu.
  Qt::WindowFlags flags =
      (owner_ != nullptr ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (borderIcons_ & biSystemMenu) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (borderIcons_ & biMinimize) flags |= Qt::WindowMinimizeButtonHint;
    if (borderIcons_ & biMaximize) flags |= Qt::WindowMaximizeButtonHint;
  }
  // setWindowFlags hides a visible window, so the state is noted first and the window shown again
  // afterwards. That show also runs ApplyOwner for the new native window.
  const bool wasVisible = isVisible();
  setWindowFlags(flags);
  if (wasVisible) show();
}

QMenuBar* Form::FindMenuBar() const {
  return findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
}

void Form::SetClientSize(int width, int height) {
  // Kept in design pixels, so that applying it again after a change of style or font does not
  // scale it twice.
  clientSize_ = QSize(width, height);
  const QMenuBar* bar = FindMenuBar();
  // Uses the size hint, as the menu bar may not have been laid out yet. At a factor of 1.25 with a
  // 22-pixel bar, 400 by 300 becomes 500 by 397.
  const int barHeight = bar != nullptr ? bar->sizeHint().height() : 0;
  const QSize total(Scale(width), Scale(height) + barHeight);
  if (borderStyle_ == BorderStyle::Single) {
    setFixedSize(total);
  } else {
    // Lifts the limits an earlier setFixedSize left behind; otherwise resize would be held to the
    // old size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(total);
  }
}

// The result is in screen pixels, unlike the design pixels SetClientSize takes. Before the bar is
// visible its hint stands in for its height, matching SetClientSize.
QSize Form::ClientSize() const {
  const QMenuBar* bar = FindMenuBar();
  int barHeight = 0;
  if (bar != nullptr) barHeight = bar->isVisible() ? bar->height() : bar->sizeHint().height();
  return QSize(width(), height() - barHeight);
}

// Rounding to whole text pixels makes this differ from the plain ratio of resolutions. A design
// height of 13 at 120 dpi would give 16.25, rounded to 16, and so a factor of about 1.23 instead
// of 1.25.
double Form::ScaleFactor() const {
  if (!scaled_) return 1.0;
  const double dpi = ScreenDpi(this);
  if (dpi == kDesignPixelsPerInch) return 1.0;
  // Scaled by the text height the new font gets, over the design's.
  return qRound(kDesignTextHeight * dpi / kDesignPixelsPerInch) / double(kDesignTextHeight);
}

int Form::Scale(int designPixels) const { return qRound(designPixels * ScaleFactor()); }

// The definition's font in pixels for the screen (Height = -points * dpi / 72).
QFont Form::DesignFont(qreal points, int designDpi) const {
  // An unscaled form keeps the design resolution, so its font goes with its unscaled widgets on
  // every screen. Eight points give 11 pixels at 96 dpi and 13 at 120.
  const double dpi = scaled_ ? ScreenDpi(this) : designDpi;
  QFont f = font();
  f.setPixelSize(qRound(points * dpi / 72.0));
  return f;
}

// Only arms the conversion; event() carries it out at the next font change.
void Form::TakeDesignFontInPixels(int designDpi) { designFontDpi_ = designDpi; }

// Call this once, after the widgets have their design geometry: it scales from their current
// positions, so a second call would enlarge them again. textHeight must be above zero, as it is a
// divisor.
void Form::ApplyDesignMetrics(int designDpi, int textHeight) {
  const double dpi = scaled_ ? ScreenDpi(this) : designDpi;
  designFontDpi_ = 0;
  const QFont current = font();
  // The remembered size comes first, because after a conversion in event() the current font has
  // only a pixel size. Eight points is the last resort.
  const qreal points = designPoints_ > 0          ? designPoints_
                       : current.pointSizeF() > 0 ? current.pointSizeF()
                                                  : 8.0;
  setFont(DesignFont(points, designDpi));

  if (scaled_ && dpi != designDpi) {
    const double factor = static_cast<double>(qRound(textHeight * dpi / designDpi)) / textHeight;
    for (QWidget* w : findChildren<QWidget*>()) {
      QWidget* parent = w->parentWidget();
      // Separate windows are not placed within the form, and children of a parent with a layout
      // are placed by that layout. The rest have geometry relative to their parent, so scaling
      // nested widgets one by one does not add up.
      if (w->isWindow() || parent == nullptr || parent->layout() != nullptr) continue;
      const QRect r = w->geometry();
      w->setGeometry(qRound(r.x() * factor), qRound(r.y() * factor), qRound(r.width() * factor),
                     qRound(r.height() * factor));
    }
  }
  for (Label* label : findChildren<Label*>()) label->AdjustToText();
  // Starts again from the stored design size, since the new font may also have changed the menu
  // bar's height.
  if (clientSize_.isValid()) SetClientSize(clientSize_.width(), clientSize_.height());
}

// The binding is read from the widgets' properties. A control with no data source name gets a null
// source, while a name that cannot be found throws, leaving the controls handled before it already
// bound.
void Form::BindDataControls(const std::function<db::DataSource*(const QString&)>& find) {
  auto source = [&](QWidget* w) -> db::DataSource* {
    const QString name = w->property("DataSource").toString();
    if (name.isEmpty()) return nullptr;
    db::DataSource* s = find(name);
    if (s == nullptr) {
      throw core::Exception(QStringLiteral("%1: data source '%2' not found")
                                .arg(w->objectName(), name)
                                .toStdString());
    }
    return s;
  };
  for (QWidget* w : findChildren<QWidget*>()) {
    if (auto* grid = qobject_cast<DbGrid*>(w)) {
      grid->SetDataSource(source(w));
      const QString menu = w->property("PopupMenu").toString();
      // The menu is looked up by object name among the form's children; if there is none, a null
      // pointer is passed on.
      if (!menu.isEmpty()) grid->SetPopupMenu(findChild<QMenu*>(menu));
    } else if (auto* edit = qobject_cast<DbEdit*>(w)) {
      // The field name is set first, so the control already has it when the source arrives.
      edit->SetDataField(w->property("DataField").toString());
      edit->SetDataSource(source(w));
    }
  }
}

}  // namespace ui
