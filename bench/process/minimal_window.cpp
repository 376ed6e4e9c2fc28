// The yardstick of the whole-process start-up benchmark: a Qt Widgets program that shows one
// empty window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(764, 459);
  window.show();
  return app.exec();
}
