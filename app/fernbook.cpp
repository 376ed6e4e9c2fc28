// The program's main block: the application object, the main window, the report form, the
// message loop. A failure while the forms are built reaches the last-resort handler of
// ui::ProgramMain (the "Application Error" box, exit code 1).
#include "app/Unit1.h"
#include "platform/ui/application.h"
#include "report/Unit2.h"

int main(int argc, char* argv[]) {
  return ui::ProgramMain(argc, argv, [] {
    ui::App().Initialize();
    ui::App().CreateForm(mainForm);
    ui::App().CreateForm(expenseform);
    ui::App().Run();
  });
}
