// A fixture that starts the real main window and report form over table files made in a
// temporary working directory, and reads the files back with sqlite3.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "app/Unit1.h"
#include "platform/ui/application.h"
#include "platform/ui/dbedit.h"
#include "platform/ui/dbgrid.h"
#include "report/Unit2.h"
#include "tests/support/tablefiles.h"

namespace testsupport {

// The three table files as SQL; each defaults to the sample columns with no rows.
struct Tables {
  std::string checkbook = CheckbookSchema();
  std::string expenses = ExpensesSchema();
  std::string income = IncomeSchema();
};

class MainWindowTest : public testing::Test {
 protected:
  // withReportForm false builds the main window alone (for tables the report form's filter
  // cannot open).
  void Start(const Tables& tables, bool withReportForm = true) {
    Exec(work.Path("checkbk.db"), tables.checkbook);
    Exec(work.Path("expenses.DB"), tables.expenses);
    Exec(work.Path("income.db"), tables.income);
    ui::App().CreateForm(mainForm);
    if (withReportForm) ui::App().CreateForm(expenseform);
    mainForm->show();
    mainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainForm));
  }
  void TearDown() override {
    ui::App().DestroyForms();
    mainForm = nullptr;
    expenseform = nullptr;
  }

  // 0 CHECKBOOK, 1 EXPENSES, 2 INCOME.
  void Page(int index) { mainForm->PageControl1->setCurrentIndex(index); }
  void TypeIntoGrid(ui::DbGrid* grid, int column, const char* text) {
    grid->setFocus();
    grid->SetSelectedIndex(column);
    QTest::keyClicks(grid, text);
  }
  // Over the wage box's text, on the INCOME page.
  void TypeIntoWage(const char* text) {
    Page(2);
    mainForm->wage->setFocus();
    mainForm->wage->selectAll();
    QTest::keyClicks(mainForm->wage, text);
  }
  std::string Scalar(const char* file, const char* sql) { return QueryOne(work.Path(file), sql); }
  Rows All(const char* file, const char* sql) { return Query(work.Path(file), sql); }

  WorkDir work;
};

}  // namespace testsupport
