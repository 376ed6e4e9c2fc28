// File > Print for real: run by cups_print_test.sh, which starts a CUPS server of its own
// with a PDF queue, and names the server (FERN_TEST_CUPS_SERVER) and the directory where the
// queue's PDF files arrive (FERN_TEST_CUPS_OUT).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPrinterInfo>
#include <QProcess>
#include <QTest>

#include "app/Unit1.h"
#include "report/Unit2.h"
#include "report/printing.h"
#include "scopedlocale.h"
#include "tablefiles.h"
#include "ui/application.h"

namespace {

QString OutDir() { return qEnvironmentVariable("FERN_TEST_CUPS_OUT"); }

QStringList Pdfs() { return QDir(OutDir()).entryList({"*.pdf"}, QDir::Files, QDir::Name); }

std::string Sample(const char* file) {
  QFile f(QStringLiteral(FERN_SOURCE_DIR "/samples/") + file);
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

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
    testsupport::Exec(work.Path("checkbk.db"), Sample("checkbk.sql"));
    testsupport::Exec(work.Path("expenses.DB"), Sample("expenses.sql"));
    testsupport::Exec(work.Path("income.db"), Sample("income.sql"));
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

TEST_F(CupsPrint, WithoutAQueueFilePrintDoesNothing) {
  ASSERT_FALSE(report::PrinterInstalled());
  const QStringList before = Pdfs();
  mainForm->Print2->trigger();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  QTest::qWait(1500);
  EXPECT_EQ(Pdfs(), before);
}

}  // namespace
