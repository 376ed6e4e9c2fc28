// The month's figures under a decimal-comma locale (de_DE), through the real main window and
// read back from the table files: money text keeps its "." whatever the locale, what the user
// types takes the locale's ",", and the printed report's summary lines use it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include "platform/db/table.h"
#include "platform/report/quickrep.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/flatbutton.h"
#include "platform/ui/label.h"
#include "platform/ui/message.h"
#include "tests/support/mainwindow.h"
#include "tests/support/qtprint.h"
#include "tests/support/scopedlocale.h"

namespace {

using testsupport::CheckbookSchema;
using testsupport::ExpensesSchema;
using testsupport::IncomeSchema;

// The text of a PDF as `pdftotext -layout` lays it out.
QString PdfText(const QString& path) {
  QProcess p;
  p.start("pdftotext", {"-layout", path, "-"});
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

class DecimalCommaTest : public testsupport::MainWindowTest {
 protected:
  void Click(ui::FlatButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  // The total labels must show no error box on the way.
  void ExpectNoBoxes() {
    for (const auto& box : boxes.Messages())
      ADD_FAILURE() << "error box: " << box.text.toStdString();
  }

  testsupport::ScopedLocale locale{"de_DE.UTF-8"};
  ui::ScopedMessageRecorder boxes;
};

TEST_F(DecimalCommaTest, ExpensesTotalWritesAPointOnBothLabels) {
  Start({.expenses = ExpensesSchema() +
                     "INSERT INTO expenses VALUES ('Phone', 10.50, 0, NULL);"
                     "INSERT INTO expenses VALUES ('Gift money', -3.25, 0, NULL);"
                     "INSERT INTO expenses VALUES ('Rent', 20.00, 1, NULL);"});
  Page(1);
  Click(mainForm->Office97Button4);
  ExpectNoBoxes();
  EXPECT_EQ(mainForm->exptotal->Caption(), "7.25");
  EXPECT_EQ(mainForm->exptotal2->Caption(), "7.25");
}

TEST_F(DecimalCommaTest, BoxesOneToFourAndTheirSave) {
  Start({.checkbook = CheckbookSchema() +
                      "INSERT INTO checkbook VALUES ('2026-12-01', NULL, 'Opening', NULL, NULL, "
                      "250.00);",
         .expenses = ExpensesSchema() + "INSERT INTO expenses VALUES ('Rent', 400.00, 0, NULL);",
         .income = IncomeSchema() + "INSERT INTO income VALUES (500, 2);"});
  Page(2);
  Click(mainForm->Office97Button3);
  Click(mainForm->Office97Button1);
  TypeIntoWage("600");  // pending until box 4's save
  mainForm->wage->selectAll();
  QTest::keyClicks(mainForm->wage, "500");
  Click(mainForm->Office97Button2);
  ExpectNoBoxes();
  EXPECT_EQ(mainForm->ckbkbal->Caption(), "250.00");
  EXPECT_EQ(mainForm->exptotal2->Caption(), "400.00");
  EXPECT_EQ(mainForm->pytlstr2->Caption(), "1000.00");
  EXPECT_EQ(mainForm->leftover->Caption(), "850.00");
  // Box 4 got as far as its save.
  EXPECT_EQ(mainForm->Table3->State(), db::DataSetState::Browse);
  EXPECT_EQ(Scalar("income.db", "SELECT printf('%.2f', Wage) FROM income"), "500.00");
}

TEST_F(DecimalCommaTest, PayCheckTypedWithACommaIsStoredWhenTheWindowCloses) {
  Start({.income = IncomeSchema() + "INSERT INTO income VALUES (500, 2);"});
  TypeIntoWage("700,5");
  EXPECT_EQ(mainForm->wage->text(), "700,5");
  mainForm->close();  // saves every table first
  ExpectNoBoxes();
  EXPECT_EQ(Scalar("income.db", "SELECT printf('%.2f', Wage) FROM income"), "700.50");
}

TEST_F(DecimalCommaTest, TotalBalanceOfAPaymentTypedWithAComma) {
  Start(
      {.checkbook = CheckbookSchema() +
                    "INSERT INTO checkbook VALUES ('2026-12-01', NULL, 'Opening', NULL, NULL, "
                    "100.00);"
                    "INSERT INTO checkbook VALUES ('2026-12-02', 1, 'Phone', NULL, NULL, NULL);"});
  mainForm->Table2->MoveToRecNo(2);
  TypeIntoGrid(mainForm->DBGrid1, 3, "25,37");
  mainForm->DBGrid1->SetSelectedIndex(5);
  mainForm->Total1->trigger();  // posts the typed payment, then fills in the balance
  EXPECT_EQ(Scalar("checkbk.db", "SELECT printf('%.2f', payment) FROM checkbook WHERE rowid = 2"),
            "25.37");
  mainForm->close();  // saves every table first
  ExpectNoBoxes();
  EXPECT_EQ(Scalar("checkbk.db", "SELECT printf('%.2f', Balance) FROM checkbook WHERE rowid = 2"),
            "74.63");
}

TEST_F(DecimalCommaTest, PrintedReportSummaryUsesTheComma) {
  Start({.expenses = ExpensesSchema() +
                     "INSERT INTO expenses VALUES ('Rent', 100.00, 0, '2026-12-01');"
                     "INSERT INTO expenses VALUES ('Phone', 25.50, 0, '2026-12-02');",
         .income = IncomeSchema() + "INSERT INTO income VALUES (800, 2);"});
  const QString pdf = QString::fromStdString(work.Path("report.pdf"));
  expenseform->QuickRep1->PrinterSetup().outputFileName = pdf;  // a printer that writes a file
  mainForm->Print2->trigger();
  ExpectNoBoxes();
  const QString text = PdfText(pdf);
  const QStringList lines = text.split('\n');
  auto line = [&](const char* caption) {
    for (const QString& l : lines)
      if (l.trimmed().startsWith(QLatin1String(caption))) return l.simplified();
    return QString();
  };
  EXPECT_EQ(line("STILL DUE"), "STILL DUE $ 125,5") << text.toStdString();
  EXPECT_EQ(line("WAGE"), "WAGE $ 1600");
  EXPECT_EQ(line("LEFT OVER"), "LEFT OVER $ 1474,5");
}

}  // namespace
