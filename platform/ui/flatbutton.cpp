// The flat push button: its painting in each state, its accelerator and its click.
#include "platform/ui/flatbutton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace ui {

FlatButton::FlatButton(QWidget* parent) : QAbstractButton(parent) {
  // Strong focus takes both Tab and clicks. mousePressEvent depends on the click part: Qt tries to
  // move the focus before it delivers the press.
  setFocusPolicy(Qt::StrongFocus);
  // Without this attribute Qt sends no HoverEnter and HoverLeave for event() to track, and the
  // button would not rise.
  setAttribute(Qt::WA_Hover);
}

QColor FlatButton::Color() const {
  // The palette is read at each call, so a button without a colour of its own follows palette
  // changes.
  return color_.isValid() ? color_ : palette().color(QPalette::Button);
}

void FlatButton::SetColor(const QColor& color) {
  color_ = color;
  update();
}

void FlatButton::SetInactiveColor(const QColor& color) {
  inactiveColor_ = color;
  update();
}

QSize FlatButton::sizeHint() const {
  const QFontMetrics fm(font());
  QString plain = text();
  // The marker is not drawn, so "&Save" is measured as "Save".
  plain.remove(QLatin1Char('&'));
  return QSize(fm.horizontalAdvance(plain) + 16, fm.height() + 10);
}

void FlatButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, Color());

  const QPalette& pal = palette();
  const bool sunken = isDown();
  // hover_ can still be set when the button is disabled under the mouse, so the enabled state is
  // tested too.
  const bool raised = !sunken && hover_ && isEnabled();
  if (sunken || raised) {
    // The light seems to come from the top left; swapping the two colours makes the same edges
    // look pressed in.
    const QColor topLeft = sunken ? pal.color(QPalette::Dark) : pal.color(QPalette::Light);
    const QColor bottomRight = sunken ? pal.color(QPalette::Light) : pal.color(QPalette::Dark);
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
  } else {
    p.setPen(inactiveColor_);
    // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle given, so
    // it is shrunk to stay visible.
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }

  QRect textRect = r;
  if (sunken) textRect.translate(1, 1);
  p.setPen(isEnabled() ? pal.color(QPalette::ButtonText) : inactiveColor_);
  style()->drawItemText(&p, textRect, Qt::AlignCenter | Qt::TextShowMnemonic, pal, true, text());

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = r.adjusted(3, 3, -3, -3);
    focus.backgroundColor = Color();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

void FlatButton::mousePressEvent(QMouseEvent* event) {
  // The press has already tried to move the focus here; a control that kept it (an edit
  // box that refused its text) keeps the click from happening.
  if (event->button() == Qt::LeftButton && focusPolicy() != Qt::NoFocus && !hasFocus()) {
    // Accepting stops the press from travelling to the parent. The base class never sees it, so
    // the button does not go down and the release makes no click.
    event->accept();
    return;
  }
  QAbstractButton::mousePressEvent(event);
}

void FlatButton::keyPressEvent(QKeyEvent* event) {
  // The base class handles Space itself; only plain Enter is added here, and combinations with
  // modifiers go on to it.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

bool FlatButton::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Shortcut: {
      // The caption's accelerator: click now, leaving the focus where it is.
      auto* se = static_cast<QShortcutEvent*>(event);
      // An accelerator shared with another widget does not click; the base class deals with it.
      if (se->isAmbiguous()) break;
      if (isEnabled()) click();
      // Ends here even when disabled, since the base class would give the shortcut its own
      // handling, which moves the focus.
      return true;
    }
    case QEvent::HoverEnter:
      hover_ = true;
      update();
      break;
    case QEvent::HoverLeave:
      hover_ = false;
      update();
      break;
    default:
      break;
  }
  return QAbstractButton::event(event);
}

}  // namespace ui
