// fern_about_screenshot DIR: builds the real main window over the tables in the working
// directory, chooses Help > About and saves pictures of the box (DIR/about.png) and of the
// whole screen (DIR/screen.png). A tool for looking at the box as a user would (run it under
// xvfb-run); not a test.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "aboutbox/about.h"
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
    mainForm->About1->trigger();
    if (aboutform1 == nullptr) throw std::runtime_error("no About box");
    (void)QTest::qWaitForWindowExposed(aboutform1);
    QTest::qWait(100);
    if (!aboutform1->grab().save(dir + "/about.png")) code = 1;
    if (!aboutform1->screen()->grabWindow(0).save(dir + "/screen.png")) code = 1;
    std::printf("about box at %d,%d size %dx%d, main window enabled: %d\n", aboutform1->x(),
                aboutform1->y(), aboutform1->width(), aboutform1->height(), mainForm->isEnabled());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    code = 1;
  }
  ui::App().DestroyForms();
  return code;
}
