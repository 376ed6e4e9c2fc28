// Printing for real: run by cups_print_test.sh, which starts a CUPS server of its own with a
// PDF queue, and names the server (FERN_TEST_CUPS_SERVER) and the directory where the
// queue's PDF files arrive (FERN_TEST_CUPS_OUT).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QPrinterInfo>
#include <QTest>

#include "sample_report.h"
#include "test_util.h"

namespace report {
namespace {

QString OutDir() { return qEnvironmentVariable("FERN_TEST_CUPS_OUT"); }

QStringList Pdfs() { return QDir(OutDir()).entryList({"*.pdf"}, QDir::Files, QDir::Name); }

void MakeTables(const test::TableDir& dir) {
  dir.Expenses({{"Electricity", 74.32, false, "2026-12-19"},
                {"Rent", 850, true, "2026-12-01"},
                {"Car insurance", 112.50, false, "2026-12-24"}});
  dir.Income(1180.40, 1);
}

TEST(CupsPrint, TheReportArrivesAtTheDefaultPrinter) {
  if (OutDir().isEmpty()) GTEST_SKIP() << "run by cups_print_test.sh";
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  ASSERT_TRUE(PrinterInstalled());
  ASSERT_EQ(QPrinterInfo::defaultPrinterName(), "FernPDF");
  ASSERT_TRUE(Pdfs().isEmpty());
  test::TableDir dir;
  MakeTables(dir);
  test::SampleReport r(dir);
  r.rep->Print();
  // The job goes through the queue's filters; wait for a finished, readable file.
  QElapsedTimer clock;
  clock.start();
  QString text;
  while (clock.elapsed() < 60000) {
    const QStringList pdfs = Pdfs();
    if (!pdfs.isEmpty()) {
      text = test::PdfText(QDir(OutDir()).filePath(pdfs.first()));
      if (text.contains("LEFT OVER")) break;
    }
    QTest::qWait(200);
  }
  ASSERT_EQ(Pdfs().size(), 1) << "no PDF arrived within a minute";
  for (const char* expected :
       {"FERNCASTLE", "ITEM", "Electricity", "$74.32", "Car insurance", "STILL DUE", "$ 186.82",
        "WAGE", "$ 1180.4", "LEFT OVER", "$ 993.58"})
    EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains("Rent"));
}

TEST(CupsPrint, WithoutAQueuePrintDoesNothing) {
  if (OutDir().isEmpty()) GTEST_SKIP() << "run by cups_print_test.sh";
  ASSERT_FALSE(PrinterInstalled());
  const QStringList before = Pdfs();
  test::TableDir dir;
  MakeTables(dir);
  test::SampleReport r(dir);
  r.rep->Print();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  QTest::qWait(1500);
  EXPECT_EQ(Pdfs(), before);
}

}  // namespace
}  // namespace report
