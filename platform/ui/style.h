// The application's style: the platform's own, except that the icons of the menu bar's and
// tool bars' overflow buttons are read when a button first needs them, and that the tab
// page's frame and tall scroll bars are drawn in bands. Qt reads those icons from PNG files through
// every image-format plugin (GIF, ICO, JPEG), and QMenuBar's constructor asks for one although the
// button shows only when the menus do not fit.
#pragma once

#include <QProxyStyle>

namespace ui {

class Style : public QProxyStyle {
 public:
  // Wraps `base` (and takes it over).
  explicit Style(QStyle* base);

  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;

  // The tab page's frame, drawn as the base style draws it, a tall one in bands of a few dozen
  // lines (see style.cpp: it keeps Qt's fills off its thread pool).
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

  // Scroll bars, drawn as the base style draws them, a tall one in bands of a few dozen lines
  // (for the same reason as the tab page's frame).
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget = nullptr) const override;
};

// Puts Style over the application's current style. Needs the QApplication.
void InstallStyle();

}  // namespace ui
