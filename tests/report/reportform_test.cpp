// The expense report as the program has it (Texpenseform's QuickRep1 over its two tables),
// and File > Print preview and File > Print of the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "app/Unit1.h"
#include "platform/report/previewwindow.h"
#include "platform/report/printing.h"
#include "platform/ui/application.h"
#include "platform/ui/dbgrid.h"
#include "report/Unit2.h"
#include "tests/support/events.h"
#include "tests/support/qtprint.h"
#include "tests/support/scopedlocale.h"
#include "tests/support/tablefiles.h"
#include "tests/tables/tables.h"

namespace {

using report::ReportDocument;
using testsupport::Exec;

// Checks the program's own expense form: its report design, the lines it produces from given
// tables, and the main window's Print preview and Print commands. A test writes its tables with
// SQL and then creates the forms over them, in that order; Produce yields a document, and Lines
// turns its pages into strings that can be compared. Some documents are also printed to a PDF file
// and read back. Positions are in tenths of a millimetre, 254 to the inch, so In(0.5) is 127.
constexpr qreal In(qreal inches) { return inches * 254.0; }

// The texts of a page line by line, top to bottom, each line's runs left to right.
std::vector<QString> Lines(const report::ReportPage& page) {
  // Text items fall into one row when their tops round to the same step of 5 units, half a
  // millimetre: tops of 100 and 101 both give 20, while 103 gives 21. The map keeps the rows in
  // order from the top down.
  std::map<long, std::vector<const report::DrawItem*>> rows;
  for (const report::DrawItem& item : page.items)
    if (item.kind == report::DrawItem::Kind::Text)
      rows[std::lround(item.rect.top() / 5.0)].push_back(&item);
  std::vector<QString> lines;
  for (auto& [top, items] : rows) {
    std::sort(items.begin(), items.end(),
              [](auto* a, auto* b) { return a->rect.left() < b->rect.left(); });
    QStringList parts;
    for (const auto* item : items) parts << item->text;
    lines.push_back(parts.join(" | "));
  }
  return lines;
}

// Runs the pages together without marking the breaks, so a page header on a later page appears
// among the bills.
std::vector<QString> AllLines(const ReportDocument& doc) {
  std::vector<QString> all;
  for (const auto& page : doc.pages)
    for (const QString& line : Lines(page)) all.push_back(line);
  return all;
}

// The last three lines of the report, or all of them when there are fewer, which keeps end() - 3
// within the list.
std::vector<QString> Summary(const ReportDocument& doc) {
  const std::vector<QString> all = AllLines(doc);
  return all.size() < 3 ? all : std::vector<QString>(all.end() - 3, all.end());
}

// SQL for a table of unpaid bills named Bill 1, Bill 2 and so on. Amounts are written with 17
// significant digits, enough to give back the same double, and with a decimal point whatever the
// default locale is. An empty list leaves just the schema.
std::string Bills(std::initializer_list<double> amounts) {
  std::string sql = testsupport::ExpensesSchema();
  int n = 0;
  for (double a : amounts)
    sql += "INSERT INTO expenses VALUES ('Bill " + std::to_string(++n) + "', " +
           QString::number(a, 'g', 17).toStdString() + ", 0, '2026-12-01');";
  return sql;
}

const QString kName = "FERNCASTLE   EXPENSE   REPORT";

// Holds the work folder and the locale for one test. The forms go in TearDown, before these
// members are destroyed, so their tables are closed while the folder still exists.
class ReportForm : public testing::Test {
 protected:
  // Both table files are written before the form is created over them. CreateForm sets the global
  // expenseform, which the tests then use.
  void Make(const std::string& expenses, const std::string& income) {
    Exec(work.Path("expenses.DB"), expenses);
    Exec(work.Path("income.db"), income);
    ui::App().CreateForm(expenseform);
  }
  void TearDown() override {
    ui::App().DestroyForms();
    // DestroyForms leaves the globals to be cleared here, so that the next test does not start
    // with pointers to deleted forms.
    expenseform = nullptr;
    mainForm = nullptr;
  }
  testsupport::ScopedLocale locale{"en_US.UTF-8"};  // "$74.32", "12/19/26"
  testsupport::WorkDir work;
};

TEST_F(ReportForm, TemplateAsDesigned) {
  Make(testsupport::ExpensesSchema(), testsupport::IncomeSchema());
  report::QuickRep* rep = expenseform->QuickRep1;
  EXPECT_EQ(rep->objectName(), "QuickRep1");
  EXPECT_EQ(rep->DataSet(), expenseform->Table1);
  EXPECT_EQ(rep->FormTables(), (std::vector<db::Table*>{expenseform->Table1, expenseform->Table2}));
  EXPECT_EQ(rep->Page().paperSize, QPageSize::Letter);
  EXPECT_EQ(rep->Page().orientation, QPageLayout::Portrait);
  // Letter paper: 11 inches * 254 = 2794 long and 8.5 * 254 = 2159 wide. The margins of 127 below
  // are half an inch each.
  EXPECT_EQ(rep->Page().length, 2794.0);
  EXPECT_EQ(rep->Page().width, 2159.0);
  for (qreal margin : {rep->Page().topMargin, rep->Page().bottomMargin, rep->Page().leftMargin,
                       rep->Page().rightMargin})
    EXPECT_EQ(margin, 127.0);
  EXPECT_EQ(rep->Options(), report::FirstPageHeader | report::LastPageFooter);
  EXPECT_TRUE(rep->PrintIfEmpty());
  EXPECT_TRUE(rep->ShowProgress());
  EXPECT_EQ(rep->Font().family(), "Arial");
  EXPECT_EQ(rep->Font().pointSizeF(), 10);
  EXPECT_EQ(rep->PrinterSetup().copies, 1);
  EXPECT_TRUE(rep->PrinterSetup().printerName.isEmpty());

  struct BandRow {
    const char* name;
    report::BandType type;
    qreal height;
    const char* parent;
  };
  // In the order Bands() gives them, which is not the order on paper: the page header prints above
  // the title. ChildBand1 hangs on the summary and ChildBand2 on ChildBand1, which puts the three
  // closing lines one under the other.
  const std::vector<BandRow> bands = {{"QRBand1", report::rbTitle, 11.0 / 32, nullptr},
                                      {"DetailBand1", report::rbDetail, 1.0 / 3, nullptr},
                                      {"PageHeaderBand1", report::rbPageHeader, 5.0 / 12, nullptr},
                                      {"SummaryBand1", report::rbSummary, 5.0 / 12, nullptr},
                                      {"ChildBand1", report::rbChild, 5.0 / 12, "SummaryBand1"},
                                      {"ChildBand2", report::rbChild, 5.0 / 12, "ChildBand1"}};
  const auto actual = rep->Bands();
  ASSERT_EQ(actual.size(), bands.size());
  for (std::size_t i = 0; i < bands.size(); ++i) {
    EXPECT_EQ(actual[i]->objectName(), bands[i].name);
    EXPECT_EQ(actual[i]->Type(), bands[i].type) << bands[i].name;
    EXPECT_DOUBLE_EQ(actual[i]->Height(), In(bands[i].height)) << bands[i].name;
    EXPECT_EQ(actual[i]->Color(), QColor(Qt::white));
    // A band without a parent is compared as an empty name, to avoid following a null pointer.
    EXPECT_EQ(actual[i]->ParentBand() ? actual[i]->ParentBand()->objectName() : QString(),
              bands[i].parent ? bands[i].parent : "")
        << bands[i].name;
  }

  struct ControlRow {
    const char* band;
    const char* name;
    const char* prints;  // caption, data field or expression
    qreal left, height;
    qreal ownFont;  // 0: the report's
  };
  // QRExpr2 has a font of its own that happens to be the report's size, so it is listed with 10
  // and not 0, and ParentFont must be false for it. The expressions name fields in mixed case and
  // partly without their table; the summary lines tested further down depend on all of them being
  // resolved.
  const std::vector<ControlRow> controls = {
      {"PageHeaderBand1", "QRLabel1", "FERNCASTLE   EXPENSE   REPORT", 2.0 / 3, 19.0 / 96, 12},
      {"QRBand1", "QRLabel2", "ITEM", 2.0 / 3, 17.0 / 96, 0},
      {"QRBand1", "QRLabel3", "AMOUNT", 3.5, 17.0 / 96, 0},
      {"QRBand1", "QRLabel4", "PAID", 13.0 / 3, 17.0 / 96, 0},
      {"QRBand1", "QRLabel5", "PAY ON", 5, 17.0 / 96, 0},
      {"DetailBand1", "QRDBText1", "Item", 2.0 / 3, 17.0 / 96, 0},
      {"DetailBand1", "QRDBText2", "Amount", 3.5, 17.0 / 96, 0},
      {"DetailBand1", "QRDBText3", "Paid", 13.0 / 3, 17.0 / 96, 0},
      {"DetailBand1", "QRDBText4", "Payon", 5, 17.0 / 96, 0},
      {"SummaryBand1", "QRLabel6", "STILL DUE", 2.0 / 3, 17.0 / 96, 0},
      {"SummaryBand1", "QRExpr1", "'$ '+SUM(Table1.Amount)", 3.5, 17.0 / 96, 0},
      {"ChildBand1", "QRLabel7", "WAGE", 2.0 / 3, 17.0 / 96, 0},
      {"ChildBand1", "QRExpr2", "'$ '+Table2.Wage*TABLE2.CHECKSLEFT", 3.5, 17.0 / 96, 10},
      {"ChildBand2", "QRLabel8", "LEFT OVER", 2.0 / 3, 17.0 / 96, 0},
      {"ChildBand2", "QRExpr3", "'$ '+(WAGE*CHECKSLEFT)-SUM(AMOUNT)", 3.5, 17.0 / 96, 0}};
  // The loop below looks up the listed controls by name and would not notice an extra one, so the
  // total is checked as well.
  int count = 0;
  for (report::ReportBand* band : actual) count += static_cast<int>(band->Controls().size());
  EXPECT_EQ(count, 15);
  for (const ControlRow& row : controls) {
    auto* c = rep->findChild<report::ReportControl*>(row.name);
    ASSERT_NE(c, nullptr) << row.name;
    EXPECT_EQ(c->Band()->objectName(), row.band) << row.name;
    // Filled from whichever of the three control types matches. A control of another type leaves
    // it empty and fails the comparison.
    QString prints;
    if (auto* l = qobject_cast<report::QRLabel*>(c)) prints = l->Caption();
    if (auto* d = qobject_cast<report::QRDBText*>(c)) {
      prints = d->DataField();
      EXPECT_EQ(d->DataSet(), expenseform->Table1) << row.name;
    }
    if (auto* e = qobject_cast<report::QRExpr*>(c)) {
      prints = e->Expression();
      EXPECT_FALSE(e->ResetAfterPrint());
    }
    EXPECT_EQ(prints, row.prints) << row.name;
    EXPECT_DOUBLE_EQ(c->Left(), In(row.left)) << row.name;
    EXPECT_DOUBLE_EQ(c->Top(), In(1.0 / 12)) << row.name;
    EXPECT_DOUBLE_EQ(c->Height(), In(row.height)) << row.name;
    EXPECT_EQ(c->ParentFont(), row.ownFont == 0) << row.name;
    EXPECT_EQ(c->Font().family(), "Arial") << row.name;
    EXPECT_EQ(c->Font().pointSizeF(), row.ownFont == 0 ? 10 : row.ownFont) << row.name;
    EXPECT_TRUE(c->AutoSize() && c->WordWrap() && !c->Transparent()) << row.name;
    EXPECT_EQ(c->Color(), QColor(Qt::white));
  }
}

// One set of tables and the three closing lines expected from it. The SQL texts hold schema and
// rows together, and each string in lines is a label and its value as Lines joins them.
struct SummaryCase {
  const char* name;
  std::string expenses;
  std::string income;
  QLocale locale;
  std::vector<QString> lines;
};

class ReportFormSummary : public ReportForm, public testing::WithParamInterface<SummaryCase> {};

TEST_P(ReportFormSummary, PrintsTheThreeLines) {
  const SummaryCase& c = GetParam();
  // Comes after the fixture has set its own locale and before the form exists, so the whole run
  // uses the case's locale.
  QLocale::setDefault(c.locale);
  Make(c.expenses, c.income);
  EXPECT_EQ(Summary(expenseform->QuickRep1->Produce()), c.lines);
}

// A wage of 800 with two checks left, which prints as 1600.
std::string Wage800() {
  return testsupport::IncomeSchema() + "INSERT INTO income VALUES (800, 2);";
}
const QLocale kUs(QLocale::English, QLocale::UnitedStates);

// Left over is the wage line less the sum due: 1600 - 125.5 = 1474.5, and it goes negative when
// more is due, 1600 - 1674.5 = -74.5. Tenths adds 0.1 and 0.2, whose sum as doubles is slightly
// more than 0.3, yet 0.3 must print. Empty tables count as 0 rather than failing. The comma case
// changes the separator only. In the last case 2 * 500000000000000 reaches 10 to the 15th, where
// the value switches to exponent form.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportFormSummary,
    testing::Values(SummaryCase{"TwoBills",
                                Bills({100.00, 25.50}),
                                Wage800(),
                                kUs,
                                {"STILL DUE | $ 125.5", "WAGE | $ 1600", "LEFT OVER | $ 1474.5"}},
                    SummaryCase{"Tenths",
                                Bills({0.10, 0.20}),
                                testsupport::IncomeSchema() + "INSERT INTO income VALUES (0, 2);",
                                kUs,
                                {"STILL DUE | $ 0.3", "WAGE | $ 0", "LEFT OVER | $ -0.3"}},
                    SummaryCase{"MoreDueThanPay",
                                Bills({1000.00, 600.00, 74.50}),
                                Wage800(),
                                kUs,
                                {"STILL DUE | $ 1674.5", "WAGE | $ 1600", "LEFT OVER | $ -74.5"}},
                    SummaryCase{"NoUnpaidBill",
                                testsupport::ExpensesSchema() +
                                    "INSERT INTO expenses VALUES ('Rent', 850, 1, NULL);",
                                Wage800(),
                                kUs,
                                {"STILL DUE | $ 0", "WAGE | $ 1600", "LEFT OVER | $ 1600"}},
                    SummaryCase{"IncomeWithoutRows",
                                Bills({100.00, 25.50}),
                                testsupport::IncomeSchema(),
                                kUs,
                                {"STILL DUE | $ 125.5", "WAGE | $ 0", "LEFT OVER | $ -125.5"}},
                    SummaryCase{"DecimalComma",
                                Bills({100.00, 25.50}),
                                Wage800(),
                                QLocale(QLocale::French, QLocale::France),
                                {"STILL DUE | $ 125,5", "WAGE | $ 1600", "LEFT OVER | $ 1474,5"}},
                    SummaryCase{"PayOf10To15",
                                Bills({}),
                                testsupport::IncomeSchema() +
                                    "INSERT INTO income VALUES (500000000000000, 2);",
                                kUs,
                                {"STILL DUE | $ 0", "WAGE | $ 1E15", "LEFT OVER | $ 1E15"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportForm, NoUnpaidBillPrintsHeadingsAnEmptyLineAndTheSummary) {
  Make(testsupport::ExpensesSchema() + "INSERT INTO expenses VALUES ('Rent', 850, 1, NULL);",
       Wage800());
  const ReportDocument doc = expenseform->QuickRep1->Produce();
  ASSERT_EQ(doc.pages.size(), 1u);
  // The empty detail band contributes no text, so it is missing among these lines and has to be
  // found by its fill below.
  EXPECT_EQ(Lines(doc.pages[0]),
            (std::vector<QString>{kName, "ITEM | AMOUNT | PAID | PAY ON", "STILL DUE | $ 0",
                                  "WAGE | $ 1600", "LEFT OVER | $ 1600"}));
  int detailBands = 0;  // the one empty detail band, 1/3 inch high
  // The height tells the band apart: a third of an inch is about 84.67 units, while the title band
  // has about 87.31 and the others about 105.83.
  for (const auto& item : doc.pages[0].items)
    if (item.kind == report::DrawItem::Kind::FillRect &&
        std::abs(item.rect.height() - In(1.0 / 3)) < 0.01)
      ++detailBands;
  EXPECT_EQ(detailBands, 1);
}

TEST_F(ReportForm, MoreBillsThanAPageHolds) {
  std::string sql = testsupport::ExpensesSchema();
  for (int i = 1; i <= 60; ++i)
    sql += "INSERT INTO expenses VALUES ('Bill " + std::to_string(i) + "', 1, 0, NULL);";
  Make(sql, Wage800());
  const ReportDocument doc = expenseform->QuickRep1->Produce();
  // In 96ths of an inch the paper offers 960 between its margins. Page one loses 40 to the page
  // header and 33 to the title, which leaves room for 27 rows of 32; page two has 920, enough for
  // 28. The last 5 bills and the three closing bands go on page three.
  ASSERT_EQ(doc.pages.size(), 3u);
  for (std::size_t p = 0; p < doc.pages.size(); ++p) {
    const auto lines = Lines(doc.pages[p]);
    EXPECT_EQ(lines.front(), kName);
    // Compares two truths: the headings must be there on the first page and must be absent on the
    // others.
    EXPECT_EQ(lines[1] == "ITEM | AMOUNT | PAID | PAY ON", p == 0);
  }
  // Bill 60 has no pay date, and an empty field adds no run, so its line has three parts. The sum
  // runs over all pages: 60 bills of 1 make 60, and 1600 - 60 = 1540.
  const auto last = Lines(doc.pages.back());
  EXPECT_EQ(std::vector<QString>(last.end() - 4, last.end()),
            (std::vector<QString>{"Bill 60 | $1.00 | False", "STILL DUE | $ 60", "WAGE | $ 1600",
                                  "LEFT OVER | $ 1540"}));
}

// Needs the pdftotext program. The -layout option keeps the columns of a row on one line, and "-"
// sends the text to standard output. The result is empty when the program cannot be started or
// takes more than 30 seconds.
QString PdfText(const QString& path) {
  QProcess p;
  p.start("pdftotext", {"-layout", path, "-"});
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The document printed to a PDF file in the work folder, read back as text (empty when the
// print failed).
QString PrintedText(const testsupport::WorkDir& work, const ReportDocument& doc) {
  QPrinter printer(QPrinter::HighResolution);
  report::PrinterSettings settings;
  settings.outputFileName = QString::fromStdString(work.Path("report.pdf"));
  // The document needs at least one page, whose size sets the paper. PrintDocument is not tried
  // when the printer could not be set up.
  if (!report::SetUpPrinter(printer, settings, doc.pages.at(0).size) ||
      !report::PrintDocument(doc, printer))
    return {};
  return PdfText(settings.outputFileName);
}

TEST_F(ReportForm, SampleTablesOnPaper) {
  Make(testtables::SampleSql("expenses"), testtables::SampleSql("income"));
  const ReportDocument doc = expenseform->QuickRep1->Produce();
  const QString text = PrintedText(work, doc);
  ASSERT_FALSE(text.isEmpty());
  // The gift is a negative amount, and its pattern accepts a sign or brackets around 40.00,
  // however the locale writes it. The sum due is 74.32 + 65 + 112.50 + 300 - 40 = 511.82, and
  // 1180.4 - 511.82 = 668.58.
  const QStringList lines = {R"(FERNCASTLE\s+EXPENSE\s+REPORT)",
                             R"(ITEM\s+AMOUNT\s+PAID\s+PAY ON)",
                             R"(Electricity\s+\$74\.32\s+False\s+12/19/26)",
                             R"(Phone and internet\s+\$65\.00\s+False\s+12/21/26)",
                             R"(Car insurance\s+\$112\.50\s+False\s+12/24/26)",
                             R"(Groceries\s+\$300\.00\s+False\s+12/31/26)",
                             R"(Birthday gift money\s+\S+40\.00\S*\s+False\s+12/20/26)",
                             R"(STILL DUE\s+\$ 511\.82)",
                             R"(WAGE\s+\$ 1180\.4)",
                             R"(LEFT OVER\s+\$ 668\.58)"};
  // Moves on past each match, so the lines are also checked for their order.
  qsizetype at = 0;
  for (const QString& pattern : lines) {
    const auto m = QRegularExpression(pattern).match(text, at);
    ASSERT_TRUE(m.hasMatch()) << pattern.toStdString() << "\n" << text.toStdString();
    at = m.capturedEnd();
  }
  EXPECT_FALSE(text.contains("Rent"));
  EXPECT_FALSE(text.contains("Water"));
}

TEST_F(ReportForm, ABillWithAnEmptyPaidIsStillDue) {
  // The blank row that saving adds has an empty Paid; the report lists such a bill as unpaid,
  // as the main window's unpaid total counts it.
  QLocale::setDefault(kUs);
  Make(testsupport::ExpensesSchema() +
           "INSERT INTO expenses VALUES ('Rent', 850, 1, '2026-12-01');"
           "INSERT INTO expenses VALUES ('Water', 30, NULL, '2026-12-08');",
       Wage800());
  const ReportDocument doc = expenseform->QuickRep1->Produce();
  // An empty Paid prints nothing, neither True nor False, so the Water line goes from its amount
  // straight to its date.
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(
      Lines(doc.pages[0]),
      (std::vector<QString>{kName, "ITEM | AMOUNT | PAID | PAY ON", "Water | $30.00 | 12/8/26",
                            "STILL DUE | $ 30", "WAGE | $ 1600", "LEFT OVER | $ 1570"}));
  const QString text = PrintedText(work, doc);
  ASSERT_FALSE(text.isEmpty());
  // The (?!\S) refuses anything attached to the number, so that $ 300 or $ 30.5 would not pass for
  // $ 30.
  EXPECT_TRUE(QRegularExpression(R"(STILL DUE\s+\$ 30(?!\S))").match(text).hasMatch())
      << text.toStdString();
  EXPECT_TRUE(text.contains("Water")) << text.toStdString();
  EXPECT_FALSE(text.contains("Rent"));
}

// The main window with its report form over the sample tables.
class PrintCommands : public ReportForm {
 protected:
  // To be called first in each test here, in place of Make. The three tables must exist before the
  // forms are created. The wait at the end matters to tests that type, as keys and focus depend on
  // an active window.
  void Start() {
    Exec(work.Path("checkbk.db"), testtables::SampleSql("checkbk"));
    Exec(work.Path("expenses.DB"), testtables::SampleSql("expenses"));
    Exec(work.Path("income.db"), testtables::SampleSql("income"));
    ui::App().CreateForm(mainForm);
    ui::App().CreateForm(expenseform);
    mainForm->show();
    mainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainForm));
  }
  // Runs `fn` once the preview window is open, then makes sure it closes.
  void WhenPreviewOpens(std::function<void()> fn) {
    // Checks every 5 ms, because the menu command that opens the preview does not return until the
    // window closes, and the test has no other moment to look inside it.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, fn = std::move(fn)] {
      report::PreviewWindow* w = expenseform->QuickRep1->OpenPreview();
      if (!w) return;
      // Must come before fn, which can process events; a tick in there would otherwise start fn
      // again.
      timer->stop();
      timer->deleteLater();
      fn();
      // Without this, a check that ended fn early would leave the menu command waiting for a
      // window that nobody closes.
      if (expenseform->QuickRep1->OpenPreview()) expenseform->QuickRep1->OpenPreview()->close();
    });
    timer->start(5);
  }
  // Follows OpenPreview without a check, so it may be called only while the window is open, which
  // means from within fn.
  static std::vector<QString> PreviewLines() {
    return AllLines(expenseform->QuickRep1->OpenPreview()->Document());
  }
};

TEST_F(PrintCommands, PrintPreviewOpensBesideAWorkingMainWindow) {
  Start();
  bool seen = false;
  WhenPreviewOpens([&] {
    seen = true;
    report::PreviewWindow* w = expenseform->QuickRep1->OpenPreview();
    EXPECT_EQ(w->windowTitle(), "Print Preview");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Index 2 is the first bill: the report's name and the column headings come before it.
    EXPECT_EQ(PreviewLines()[2], "Electricity | $74.32 | False | 12/19/26");
    // The main window still answers its menus: the EXPENSES page's total, and Print
    // preview again, which brings the open window forward.
    mainForm->PageControl1->setCurrentIndex(1);
    mainForm->Office97Button4->click();
    // The same figure the report prints as STILL DUE for the sample tables.
    EXPECT_EQ(mainForm->exptotal->text(), "511.82");
    mainForm->Print1->trigger();
    // The nested command must return at once with the same window, as this code is still running
    // inside the first one.
    EXPECT_EQ(expenseform->QuickRep1->OpenPreview(), w);
    int windows = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<report::PreviewWindow*>(top) && top->isVisible()) ++windows;
    EXPECT_EQ(windows, 1);
  });
  mainForm->Print1->trigger();  // returns when the window has closed
  EXPECT_TRUE(seen);
  EXPECT_EQ(expenseform->QuickRep1->OpenPreview(), nullptr);
}

TEST_F(PrintCommands, AnAmountTypedButNotPostedIsNotInTheReport) {
  Start();
  mainForm->PageControl1->setCurrentIndex(1);
  ui::DbGrid* grid = mainForm->DBGrid2;
  mainForm->Table1->First();
  // Electricity is the second row of this table but the first bill in the report.
  mainForm->Table1->Next();  // Electricity
  grid->setFocus();
  // Column 1 is the amount.
  grid->SetSelectedIndex(1);
  // The typed text stays in the grid's edit; the record in the table file keeps 74.32 until Post.
  QTest::keyClicks(grid, "99.99");
  std::vector<QString> lines;
  // The lines are copied out while the window is open, since it is gone when the command returns.
  WhenPreviewOpens([&] { lines = PreviewLines(); });
  mainForm->Print1->trigger();
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[2], "Electricity | $74.32 | False | 12/19/26");
  EXPECT_EQ(lines[lines.size() - 3], "STILL DUE | $ 511.82");
  // Once posted, the next run has it.
  mainForm->Table1->Post();
  WhenPreviewOpens([&] { lines = PreviewLines(); });
  mainForm->Print1->trigger();
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[2], "Electricity | $99.99 | False | 12/19/26");
}

TEST_F(PrintCommands, PrintWithoutAPrinterDoesNothing) {
  Start();
  // The test means nothing on a machine where a printer can be found, so it stops here in that
  // case.
  ASSERT_FALSE(report::PrinterInstalled());
  // True when a visible top-level window is neither the main window nor the report form, such as a
  // message box or a progress window.
  auto otherWindowShows = [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != mainForm && top->isVisible() && top != expenseform) return true;
    return false;
  };
  bool shown = false;  // also a box that a nested event loop shows and closes again
  QTimer watch;
  // Looks again every millisecond whenever events are processed, and shown stays true once it has
  // been set.
  QObject::connect(&watch, &QTimer::timeout, [&] { shown = shown || otherWindowShows(); });
  watch.start(1);
  mainForm->Print2->trigger();
  // Gives the watch timer and anything the command left queued a chance to run before the result
  // is judged.
  ASSERT_TRUE(testsupport::ProcessPendingEvents());
  EXPECT_FALSE(shown || otherWindowShows());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// "Printing progress" is modal: it stays above the window File > Print was chosen in.
TEST_F(PrintCommands, PrintingProgressStaysAboveTheMainWindow) {
  Start();
  // An output file lets the print go ahead without an installed printer, so that the progress
  // window appears.
  expenseform->QuickRep1->PrinterSetup().outputFileName =
      QString::fromStdString(work.Path("report.pdf"));
  // A QPointer becomes null if the window is destroyed, so the comparison after the print never
  // uses a dead pointer.
  QPointer<QWindow> owner;
  bool shown = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      // The first sighting is the one that counts; later ticks leave owner as it is.
      if (!shown && qobject_cast<report::PrintProgress*>(top) && top->isVisible()) {
        shown = true;
        // Read while the progress window is up, because the command has finished by the time the
        // test could look for itself. The transient parent is the window that the window system
        // keeps it above.
        owner = top->windowHandle()->transientParent();
      }
    }
  });
  // With an interval of 0 it fires whenever the event loop has nothing else to do, which catches a
  // window that is up only briefly during the print.
  watch.start(0);
  mainForm->Print2->trigger();
  // Stops here if no progress window was seen, as owner would then say nothing about where it
  // belongs.
  ASSERT_TRUE(shown);
  EXPECT_EQ(owner, mainForm->windowHandle());
  // Makes sure that the command really printed and did not just show its progress.
  EXPECT_TRUE(QFileInfo(QString::fromStdString(work.Path("report.pdf"))).size() > 0);
}

}  // namespace
