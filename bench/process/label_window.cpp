// A second yardstick of the whole-process start-up benchmark: the minimal window with one
// label, so that the figure includes what showing any text costs (the font configuration
// read and the fonts listed, one face loaded, a few glyphs drawn).
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(764, 459);
  QLabel label(QStringLiteral("CHECKBOOK"), &window);
  label.move(8, 8);
  window.show();
  return app.exec();
}
