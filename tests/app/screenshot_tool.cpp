// fern_screenshot DIR: builds the real main window over the tables in the working
// directory, shows it, and saves a picture of each page to DIR/page1.png .. page3.png.
// A tool for looking at the window as a user would (run it under xvfb-run); not a test.
#include <QApplication>
#include <QDir>
#include <QTest>
#include <cstdio>

#include "app/Unit1.h"
#include "platform/ui/application.h"
#include "report/Unit2.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  int code = 0;
  try {
    ui::App().Initialize();
    ui::App().CreateForm(mainForm);
    ui::App().CreateForm(expenseform);
    mainForm->show();
    mainForm->activateWindow();
    (void)QTest::qWaitForWindowExposed(mainForm);
    for (int page = 0; page < mainForm->PageControl1->count(); ++page) {
      mainForm->PageControl1->setCurrentIndex(page);
      QTest::qWait(50);
      const QString file = QStringLiteral("%1/page%2.png").arg(dir).arg(page + 1);
      if (!mainForm->grab().save(file)) code = 1;
      std::printf("%s\n", file.toLocal8Bit().constData());
    }
    std::printf("font: %s %dpx\n", QFontInfo(mainForm->font()).family().toLocal8Bit().constData(),
                QFontInfo(mainForm->font()).pixelSize());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    code = 1;
  }
  ui::App().DestroyForms();
  return code;
}
