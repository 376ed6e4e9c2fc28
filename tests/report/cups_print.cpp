// File > Print for real: run by cups_print_test.sh, which starts a CUPS server of its own
// with a PDF queue, and names the server (FERN_TEST_CUPS_SERVER) and the directory where the
// queue's PDF files arrive (FERN_TEST_CUPS_OUT). The program's temporary files go to a
// directory of the test's own (TMPDIR).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "app/Unit1.h"
#include "platform/report/printing.h"
#include "platform/ui/application.h"
#include "report/Unit2.h"
#include "tests/report/test_util.h"
#include "tests/support/scopedlocale.h"
#include "tests/support/tablefiles.h"
#include "tests/tables/tables.h"

namespace {

QString OutDir() { return qEnvironmentVariable("FERN_TEST_CUPS_OUT"); }

QStringList Pdfs() { return QDir(OutDir()).entryList({"*.pdf"}, QDir::Files, QDir::Name); }

int PdfPages(const QString& path) {
  QProcess p;
  p.start("pdfinfo", {path});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return -1;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  return -1;
}

// Every job the queue was ever given, finished or not, one line each.
QString Jobs() {
  QProcess p;
  p.start("lpstat", {"-W", "all", "-o", "FernPDF"});
  if (!p.waitForFinished(30000)) return QStringLiteral("lpstat did not answer");
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// `n` unpaid bills, added after the sample's own.
void AddBills(const std::string& file, int n) {
  testsupport::Exec(file,
                    "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE "
                    "i < " +
                        std::to_string(n) +
                        ") INSERT INTO expenses SELECT 'Bill number ' || i, i / 4.0, 0, "
                        "'2026-12-01' FROM k;");
}

// Presses Cancel in "Printing progress" as soon as it shows that page `page` is printing.
class CancelAtPage : public QObject {
 public:
  explicit CancelAtPage(int page) : page_(page) { qApp->installEventFilter(this); }
  ~CancelAtPage() override { qApp->removeEventFilter(this); }
  bool pressed = false;

  bool eventFilter(QObject* o, QEvent* e) override {
    auto* progress = qobject_cast<report::PrintProgress*>(o);
    if (e->type() == QEvent::Show && progress)
      connect(progress, &report::PrintProgress::PagePrinting, this, [this, progress](int page) {
        if (page != page_ || pressed) return;
        auto* cancel = progress->findChild<QPushButton*>();
        if (!cancel) return;
        QTest::mouseClick(cancel, Qt::LeftButton);
        pressed = true;
      });
    return false;
  }

 private:
  int page_;
};

QString PdfText(const QString& path) {
  QProcess p;
  p.start("pdftotext", {"-layout", path, "-"});
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

class CupsPrint : public testing::Test {
 protected:
  void SetUp() override {
    if (OutDir().isEmpty()) GTEST_SKIP() << "run by cups_print_test.sh";
    testsupport::Exec(work.Path("checkbk.db"), testtables::SampleSql("checkbk"));
    testsupport::Exec(work.Path("expenses.DB"), testtables::SampleSql("expenses"));
    testsupport::Exec(work.Path("income.db"), testtables::SampleSql("income"));
    ui::App().CreateForm(mainForm);
    ui::App().CreateForm(expenseform);
    mainForm->show();
  }
  void TearDown() override {
    ui::App().DestroyForms();
    mainForm = nullptr;
    expenseform = nullptr;
  }
  testsupport::ScopedLocale locale{"en_US.UTF-8"};  // "$74.32"
  testsupport::WorkDir work;
};

TEST_F(CupsPrint, FilePrintSendsTheReportToTheDefaultPrinter) {
  ASSERT_TRUE(report::PrinterInstalled());
  ASSERT_EQ(QPrinterInfo::defaultPrinterName(), "FernPDF");
  ASSERT_TRUE(Pdfs().isEmpty());
  mainForm->Print2->trigger();
  // The job goes through the queue's filters; wait for a finished, readable file.
  QElapsedTimer clock;
  clock.start();
  QString text;
  while (clock.elapsed() < 60000) {
    const QStringList pdfs = Pdfs();
    if (!pdfs.isEmpty()) {
      text = PdfText(QDir(OutDir()).filePath(pdfs.first()));
      if (text.contains("LEFT OVER")) break;
    }
    QTest::qWait(200);
  }
  ASSERT_EQ(Pdfs().size(), 1) << "no PDF arrived within a minute";
  for (const char* expected : {"FERNCASTLE", "ITEM", "AMOUNT", "PAY ON", "Electricity", "$74.32",
                               "Phone and internet", "Birthday gift money", "STILL DUE", "$ 511.82",
                               "WAGE", "$ 1180.4", "LEFT OVER", "$ 668.58"})
    EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains("Rent"));
}

TEST_F(CupsPrint, ACancelledPrintReachesNoQueueAndAWholeOneArrivesWhole) {
  ASSERT_EQ(QPrinterInfo::defaultPrinterName(), "FernPDF");
  ASSERT_TRUE(Pdfs().isEmpty());
  AddBills(work.Path("expenses.DB"), 3000);
  const int pages = static_cast<int>(expenseform->QuickRep1->Produce().pages.size());
  ASSERT_GT(pages, 100);
  const QString before = Jobs();

  {
    CancelAtPage cancel(40);
    mainForm->Print2->trigger();
    ASSERT_TRUE(cancel.pressed) << "the progress window never showed page 40";
  }
  // A job is handed to the queue before Print returns; none was.
  EXPECT_EQ(Jobs(), before);
  EXPECT_EQ(QDir(qEnvironmentVariable("TMPDIR")).entryList(QDir::Files), QStringList())
      << "the cancelled job's file was left behind";

  // The same print, not cancelled: it arrives with every page, and it is the only file, so
  // nothing of the cancelled one came before it.
  mainForm->Print2->trigger();
  QElapsedTimer clock;
  clock.start();
  int arrived = -1;
  while (clock.elapsed() < 180000) {
    const QStringList pdfs = Pdfs();
    if (!pdfs.isEmpty()) {
      arrived = PdfPages(QDir(OutDir()).filePath(pdfs.first()));
      if (arrived == pages) break;
    }
    QTest::qWait(200);
  }
  EXPECT_EQ(arrived, pages);
  EXPECT_EQ(Pdfs().size(), 1);
  // One job more in all.
  EXPECT_EQ(Jobs().split('\n', Qt::SkipEmptyParts).size(),
            before.split('\n', Qt::SkipEmptyParts).size() + 1)
      << Jobs().toStdString();
  const QString text = PdfText(QDir(OutDir()).filePath(Pdfs().value(0)));
  for (const char* expected : {"Bill number 1 ", "Bill number 3000", "LEFT OVER"})
    EXPECT_TRUE(text.contains(expected)) << expected;
}

TEST_F(CupsPrint, WithoutAQueueFilePrintDoesNothing) {
  ASSERT_FALSE(report::PrinterInstalled());
  const QStringList before = Pdfs();
  mainForm->Print2->trigger();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  QTest::qWait(1500);
  EXPECT_EQ(Pdfs(), before);
}

}  // namespace
