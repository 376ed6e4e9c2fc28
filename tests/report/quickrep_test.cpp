// The report object's runs: Preview's modeless window and its life, Print without a printer,
// and the produced report printed to a PDF file.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/core/exceptions.h"
#include "platform/report/previewwindow.h"
#include "tests/report/sample_report.h"
#include "tests/report/test_util.h"
#include "tests/support/scopedlocale.h"

namespace report {
namespace {

using test::SampleReport;
using test::TableDir;

// Runs a small expense report through Preview, Print and Produce and checks the windows, printer
// settings and PDF output that result. QuickRepRun writes the tables and each test builds a
// SampleReport over them. Preview does not return until its window has closed, so a test first
// hands its checks to WhenPreviewOpens and then calls Preview. Prints go to files named in the
// printer settings, which are read back as text, page counts or images.
int OpenPreviewWindows() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<PreviewWindow*>(w) && w->isVisible()) ++n;
  return n;
}

// Runs `fn` once, as soon as `rep` has its preview window open (production lets events
// through, so a plain zero timer would fire before the window exists).
void WhenPreviewOpens(QuickRep* rep, std::function<void()> fn) {
  // The timer has to outlive this call, so it lives on the heap and is freed from its own handler.
  // A tick that finds no window yet just waits for the next one, 5 ms later.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [rep, timer, fn = std::move(fn)] {
    if (!rep->OpenPreview()) return;
    // Stopped before fn, because fn may process events of its own and another tick there would run
    // it a second time. deleteLater rather than delete, as the lambda now running belongs to this
    // timer's connection.
    timer->stop();
    timer->deleteLater();
    fn();
    if (rep->OpenPreview()) rep->OpenPreview()->close();  // even when fn failed half-way
  });
  timer->start(5);
}

class QuickRepRun : public ::testing::Test {
 protected:
  // Rent is paid and so left out of the report, which leaves 74.32 + 300 = 374.32 due. One check
  // of 1180.40 less that gives the 806.08 left over that the printed text is checked for.
  void SetUp() override {
    dir.Expenses({{"Electricity", 74.32, false, "2026-12-19"},
                  {"Rent", 850, true, "2026-12-01"},
                  {"Groceries", 300, false, "2026-12-31"}});
    dir.Income(1180.40, 1);
  }
  testsupport::ScopedLocale locale{"en_US.UTF-8"};  // "$74.32", "12/19/26"
  TableDir dir;
};

TEST_F(QuickRepRun, PreviewIsModelessAndReturnsWhenItsWindowCloses) {
  SampleReport r(dir);
  QLineEdit other;  // stands for the main window
  other.show();
  bool inside = false;
  WhenPreviewOpens(r.rep, [&] {
    inside = true;
    PreviewWindow* w = r.rep->OpenPreview();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Print Preview");
    EXPECT_EQ(w->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The run itself is over by the time the window shows; an open preview does not count as busy.
    EXPECT_FALSE(r.rep->Busy());
    EXPECT_EQ(w->PageCount(), 1);
    // The rest of the application goes on working beside it.
    QTest::keyClicks(&other, "still usable");
    EXPECT_EQ(other.text(), "still usable");
    // Print preview again: the same window comes forward, nothing is produced again.
    const QByteArray before = QByteArray::number(w->Document().pages[0].items.size());
    // Called from inside the outer Preview. It has to return while the window is still open, or
    // the checks after it would have no w to look at.
    r.rep->Preview();
    EXPECT_EQ(r.rep->OpenPreview(), w);
    EXPECT_EQ(OpenPreviewWindows(), 1);
    EXPECT_EQ(QByteArray::number(w->Document().pages[0].items.size()), before);
    // Closing the window is what lets the outer Preview return.
    w->findChild<QAction*>("close")->trigger();
  });
  r.rep->Preview();
  // Guards against a Preview that returns without opening a window, in which case none of the
  // checks above would have run.
  EXPECT_TRUE(inside);
  EXPECT_EQ(r.rep->OpenPreview(), nullptr);
  EXPECT_EQ(OpenPreviewWindows(), 0);
  EXPECT_FALSE(r.rep->Busy());
}

TEST_F(QuickRepRun, PreviewShowsRowsPostedSinceOnlyInALaterRun) {
  SampleReport r(dir);
  // Holds the number of text lines on the first page. The first run has 7: name, headings, two
  // unpaid bills and three summary lines; Water, added as unpaid, makes it 8.
  int pages = 0;
  auto countLines = [&] {
    PreviewWindow* w = r.rep->OpenPreview();
    ASSERT_NE(w, nullptr);
    pages = static_cast<int>(test::Lines(w->Document().pages[0]).size());
    // Posted while the window is open: not in this run.
    dir.Exec("expenses.DB", "INSERT INTO expenses VALUES ('Water', 42.15, 0, NULL)");
    w->close();
  };
  WhenPreviewOpens(r.rep, countLines);
  r.rep->Preview();
  EXPECT_EQ(pages, 7);
  WhenPreviewOpens(r.rep, [&] {
    PreviewWindow* w = r.rep->OpenPreview();
    ASSERT_NE(w, nullptr);
    pages = static_cast<int>(test::Lines(w->Document().pages[0]).size());
    w->close();
  });
  r.rep->Preview();
  EXPECT_EQ(pages, 8);
}

TEST_F(QuickRepRun, PreviewReturnsWhenTheApplicationIsEnding) {
  SampleReport r(dir);
  bool returned = false;
  // Preview is started from within exec(), so its wait is nested in the application's own event
  // loop.
  QTimer::singleShot(0, [&] {
    r.rep->Preview();
    returned = true;
  });
  QTimer ender;
  QObject::connect(&ender, &QTimer::timeout, [&] {
    // Ends the application with the preview still open. Preview must notice and return by itself,
    // as nothing here closes the window and exec() cannot return before it does.
    if (r.rep->OpenPreview()) QCoreApplication::exit(0);
  });
  ender.start(10);
  QTimer::singleShot(60000, [] { QCoreApplication::exit(1); });  // a cap against a hang
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(returned);
  EXPECT_EQ(OpenPreviewWindows(), 0);
}

TEST_F(QuickRepRun, PrinterSetupInThePreviewHoldsForLaterPrints) {
  SampleReport r(dir);
  QTemporaryDir out;
  PrinterSettings chosen;
  // With an output file set, Print needs no installed printer.
  chosen.outputFileName = out.filePath("later.pdf");
  chosen.copies = 2;
  chosen.orientation = QPageLayout::Landscape;
  WhenPreviewOpens(r.rep, [&] {
    PreviewWindow* w = r.rep->OpenPreview();
    ASSERT_NE(w, nullptr);
    w->SetSettings(chosen);  // as a confirmed printer setup leaves them
    w->close();
  });
  r.rep->Preview();
  EXPECT_EQ(r.rep->PrinterSetup().outputFileName, chosen.outputFileName);
  EXPECT_EQ(r.rep->PrinterSetup().copies, 2);
  EXPECT_EQ(r.rep->PrinterSetup().orientation, QPageLayout::Landscape);

  // The next preview starts from them, and File > Print prints with them.
  WhenPreviewOpens(r.rep, [&] {
    PreviewWindow* w = r.rep->OpenPreview();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Settings().outputFileName, chosen.outputFileName);
    EXPECT_EQ(w->Settings().copies, 2);
    w->close();
  });
  r.rep->Preview();
  r.rep->Print();
  EXPECT_EQ(test::PdfPageCount(chosen.outputFileName), 2);  // one page, twice
  EXPECT_TRUE(test::PdfText(chosen.outputFileName).contains("STILL DUE"));
}

TEST_F(QuickRepRun, PrintThatFailsSaysSo) {
  SampleReport r(dir);
  r.rep->PrinterSetup().outputFileName = "/nonexistent/dir/report.pdf";
  try {
    r.rep->Print();
    // Reached only when Print came back without throwing.
    FAIL() << "a failed print passed in silence";
  } catch (const core::Exception& e) {
    EXPECT_STREQ(e.what(), "The report could not be printed.");
  }
  // The exception must not leave the report marked as busy.
  EXPECT_FALSE(r.rep->Busy());
}

// Counts how often a "Printing progress" window is shown.
class ShowCounter : public QObject {
 public:
  int shown = 0;
  // Installed on the application object, it sees the events of all its widgets. Returning false
  // lets each event go on to its receiver, so counting changes nothing.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && qobject_cast<PrintProgress*>(o)) ++shown;
    return false;
  }
};

TEST_F(QuickRepRun, PrintWithoutPrinterDoesNothingAndShowsNothing) {
  ASSERT_FALSE(PrinterInstalled());
  SampleReport r(dir);
  // Puts the cursor on Groceries, the last row, so that the check at the end can tell from the
  // cursor whether a run went through the table.
  r.table1.Last();
  ShowCounter counter;
  qApp->installEventFilter(&counter);
  r.rep->Print();
  qApp->removeEventFilter(&counter);
  EXPECT_EQ(counter.shown, 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Not even a run: Table1 was not moved.
  EXPECT_EQ(r.table1.FieldByName("Item").AsString(), "Groceries");
}

TEST_F(QuickRepRun, ProducedReportPrintedToPdfReadsInOrder) {
  SampleReport r(dir);
  const ReportDocument doc = r.rep->Produce();
  QTemporaryDir out;
  const QString path = out.filePath("report.pdf");
  QPrinter printer(QPrinter::HighResolution);
  PrinterSettings settings;
  settings.outputFileName = path;
  // The printer takes its paper from the produced page, so this comes before PrintDocument.
  ASSERT_TRUE(SetUpPrinter(printer, settings, doc.pages[0].size));
  ASSERT_TRUE(PrintDocument(doc, printer));
  EXPECT_EQ(test::PdfPageCount(path), 1);
  const QString text = test::PdfText(path);
  // The \s+ allows for gaps of any width between the columns. The sums print without trailing
  // zeros: 1180.40 comes out as 1180.4.
  const QStringList expected = {R"(FERNCASTLE\s+EXPENSE\s+REPORT)",
                                R"(ITEM\s+AMOUNT\s+PAID\s+PAY ON)",
                                R"(Electricity\s+\$74\.32\s+False\s+12/19/26)",
                                R"(Groceries\s+\$300\.00\s+False\s+12/31/26)",
                                R"(STILL DUE\s+\$ 374\.32)",
                                R"(WAGE\s+\$ 1180\.4)",
                                R"(LEFT OVER\s+\$ 806\.08)"};
  // Each search starts where the last match ended, so the lines must appear in this order and not
  // merely somewhere in the text.
  qsizetype at = 0;
  for (const QString& pattern : expected) {
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text, at);
    ASSERT_TRUE(m.hasMatch()) << pattern.toStdString() << "\n" << text.toStdString();
    at = m.capturedEnd();
  }
  EXPECT_FALSE(text.contains("Rent"));
}

// A print leaves out the fills that paint nothing new; its pages must still look exactly
// like the same report's pages drawn in full (as the preview holds them).
struct LookCase {
  const char* name;
  QColor detailBand;
  QColor controls;
  bool transparent;
};
// googletest finds this by overload and names the case in its messages instead of dumping the
// struct's bytes.
void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

// QuickRepRun is already a test fixture, so the parameter comes in through WithParamInterface
// rather than TestWithParam.
class PrintedPageLooks : public QuickRepRun, public ::testing::WithParamInterface<LookCase> {};

// Makes two PDF files of the same report: Print writes the one with fills left out, PrintDocument
// the one from a document produced in full. Both are turned into images and compared pixel by
// pixel.
TEST_P(PrintedPageLooks, LikeThePageDrawnInFull) {
  const LookCase& c = GetParam();
  SampleReport r(dir);
  r.detail->SetColor(c.detailBand);
  for (ReportControl* control : r.detail->Controls()) {
    control->SetColor(c.controls);
    control->SetTransparent(c.transparent);
  }
  QTemporaryDir out;
  r.rep->PrinterSetup().outputFileName = out.filePath("printed.pdf");
  r.rep->Print();
  const ReportDocument doc = r.rep->Produce();
  // Only page 1 is compared below, so there must be no other.
  ASSERT_EQ(doc.pages.size(), 1u);
  QPrinter printer(QPrinter::HighResolution);
  PrinterSettings settings;
  settings.outputFileName = out.filePath("full.pdf");
  ASSERT_TRUE(SetUpPrinter(printer, settings, doc.pages[0].size));
  ASSERT_TRUE(PrintDocument(doc, printer));

  const QImage printed = test::PdfPageImage(out.filePath("printed.pdf"), 1, out.path());
  const QImage full = test::PdfPageImage(out.filePath("full.pdf"), 1, out.path());
  ASSERT_FALSE(printed.isNull());
  // Equal sizes also keep the loop's coordinates inside both images.
  ASSERT_EQ(printed.size(), full.size());
  int differing = 0;
  for (int y = 0; y < full.height(); ++y)
    for (int x = 0; x < full.width(); ++x)
      if (printed.pixel(x, y) != full.pixel(x, y)) ++differing;
  EXPECT_EQ(differing, 0);
  // The page is not blank: the bills are on it.
  EXPECT_TRUE(test::PdfText(out.filePath("printed.pdf")).contains("Electricity"));
}

// The cases pair band and control colours so that a control's fill is either hidden in what lies
// under it or visible on it. In the transparent case the controls' red would show up as a
// difference if just one of the two prints painted it.
INSTANTIATE_TEST_SUITE_P(
    Fills, PrintedPageLooks,
    ::testing::Values(LookCase{"WhiteOnWhite", Qt::white, Qt::white, false},
                      LookCase{"WhiteControlsOnAColouredBand", Qt::yellow, Qt::white, false},
                      LookCase{"ControlsInTheBandsColour", Qt::cyan, Qt::cyan, false},
                      LookCase{"TransparentControlsOnAColouredBand", Qt::cyan, Qt::red, true},
                      LookCase{"ColouredControlsOnWhite", Qt::white, Qt::green, false}),
    [](const ::testing::TestParamInfo<LookCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace report
