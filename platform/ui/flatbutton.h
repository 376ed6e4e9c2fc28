// FlatButton: the flat push button of the Total buttons. Drawn flat on its face colour
// (`Color`, the button face by default) inside an outline of `InactiveColor`, which is also
// the caption's colour while the button is disabled; it rises under the mouse and sinks
// while pressed. The caption's '&' letter is underlined.
//
// Focus rules: a mouse click first moves the keyboard focus to the button, so an edit box
// hands over its text before the click handler runs; if the box refuses the text and keeps
// the focus, the click does nothing. Alt with the underlined letter clicks the button at
// once without moving the focus, and only while the button is visible (its page in front).
// It is a tab stop; Space and Enter click it while it has the focus.
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace ui {

class FlatButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QColor Color READ Color WRITE SetColor)
  Q_PROPERTY(QColor InactiveColor READ InactiveColor WRITE SetInactiveColor)

 public:
  explicit FlatButton(QWidget* parent = nullptr);

  QColor Color() const;
  void SetColor(const QColor& color);
  QColor InactiveColor() const { return inactiveColor_; }
  void SetInactiveColor(const QColor& color);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QColor color_;  // invalid: the palette's button face
  QColor inactiveColor_ = QColor(0, 0, 128);
  bool hover_ = false;
};

}  // namespace ui
