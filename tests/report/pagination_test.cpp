// Producing pages from a template over real table files: band order, page breaks, empty
// datasets, data texts by column kind, long texts, expressions over the form's tables.
#include "platform/report/pagination.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QLocale>

#include "tests/report/sample_report.h"
#include "tests/support/scopedlocale.h"

namespace report {
namespace {

using test::AllLines;
using test::Bill;
using test::In;
using test::Lines;
using test::SampleReport;
using test::TableDir;

const QString kName = "FERNCASTLE   EXPENSE   REPORT";
// Texts of one band are compared as a single line, joined with " | ". Empty texts leave no part
// behind, so a bill without a date gives three parts and not four.
const QString kHeadings = "ITEM | AMOUNT | PAID | PAY ON";

// The expected money and date texts depend on the locale, which is therefore fixed before a test's
// own code runs.
class Pagination : public ::testing::Test {
 protected:
  testsupport::ScopedLocale locale{"en_US.UTF-8"};  // "$1.00", "12/1/26"
  TableDir dir;
};

// Rent is paid and must appear neither in the lines nor in the sum: 100 + 25.50 = 125.5, and 800 *
// 2 - 125.5 = 1474.5.
TEST_F(Pagination, OnePageInTheTemplatesOrder) {
  dir.Expenses({{"Rent", 850.00, true, "2026-12-01"},
                {"Electricity", 100.00, false, "2026-12-19"},
                {"Water", 25.50, false, "2026-12-08"}});
  dir.Income(800, 2);
  SampleReport r(dir);
  const ReportDocument doc = r.rep->Produce();
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(Lines(doc.pages[0]),
            (std::vector<QString>{kName, kHeadings, "Electricity | $100.00 | False | 12/19/26",
                                  "Water | $25.50 | False | 12/8/26", "STILL DUE | $ 125.5",
                                  "WAGE | $ 1600", "LEFT OVER | $ 1474.5"}));
  // The page header at the top margin, the title band right below it, the first detail band
  // below that; each text 1/12 inch into its band and at its Left from the left margin.
  const auto& items = doc.pages[0].items;
  // Gives the rectangle of the first text that matches. A text that is missing yields an empty
  // rectangle at 0, which fails the position checks below without ending the test.
  auto textAt = [&](const QString& text) {
    for (const DrawItem& i : items)
      if (i.kind == DrawItem::Kind::Text && i.text == text) return i.rect;
    return QRectF();
  };
  EXPECT_NEAR(textAt(kName).top(), In(0.5 + 1.0 / 12), 0.01);
  EXPECT_NEAR(textAt(kName).left(), In(0.5 + 2.0 / 3), 0.01);
  EXPECT_NEAR(textAt("ITEM").top(), In(0.5 + 5.0 / 12 + 1.0 / 12), 0.01);
  EXPECT_NEAR(textAt("AMOUNT").left(), In(4), 0.01);
  // Adds up from the top of the paper in inches: margin 0.5, page header 5/12, title band 11/32,
  // then 1/12 down into the detail band, about 1.34 in all.
  EXPECT_NEAR(textAt("Electricity").top(), In(0.5 + 5.0 / 12 + 11.0 / 32 + 1.0 / 12), 0.01);
  EXPECT_NEAR(textAt("PAY ON").left(), In(5.5), 0.01);
  // Letter paper in tenths of a millimetre: 8.5 * 254 = 2159 and 11 * 254 = 2794.
  EXPECT_EQ(doc.pages[0].size, QSizeF(2159, 2794));
  // Bands are filled white across the width between the margins.
  int bands = 0;
  // A band is 8.5 - 2 * 0.5 = 7.5 inches wide. The limit lies just under that, so narrower fills
  // are not counted as bands.
  for (const DrawItem& i : items)
    if (i.kind == DrawItem::Kind::FillRect && i.rect.width() > In(7.49)) {
      ++bands;
      EXPECT_EQ(i.color, QColor(Qt::white));
      EXPECT_NEAR(i.rect.left(), In(0.5), 0.01);
    }
  // Page header, title, two unpaid bills and three summary lines.
  EXPECT_EQ(bands, 7);
}

// A bill takes 1/3 inch. Page one has 10 - 5/12 - 11/32 = 9.24 inches left, room for 27 bills;
// later pages have 10 - 5/12 = 9.58 inches, room for 28. So 100 bills fall into 27 + 28 + 28 + 17,
// which makes four pages.
TEST_F(Pagination, ManyPagesHeadingsOnceNameOnEveryPageSummaryAfterLastBill) {
  dir.ManyExpenses(100);
  dir.Income(800, 2);
  SampleReport r(dir);
  const ReportDocument doc = r.rep->Produce();
  // Ten inches between the margins: 27 bills under the headings, 28 on later pages.
  ASSERT_EQ(doc.pages.size(), 4u);
  // Collected over all pages in order, so that a bill lost or printed twice at a page break shows
  // up in the count or the numbering.
  std::vector<QString> bills;
  for (std::size_t p = 0; p < doc.pages.size(); ++p) {
    const std::vector<QString> lines = Lines(doc.pages[p]);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), kName) << "page " << p + 1;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kHeadings), p == 0 ? 1 : 0)
        << "page " << p + 1;
    for (const QString& line : lines)
      if (line.startsWith("Bill ")) bills.push_back(line.section(" | ", 0, 0));
    if (p == 0) {
      EXPECT_EQ(lines.size(), 2u + 27u);
    }
  }
  ASSERT_EQ(bills.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(bills[i], QString("Bill %1").arg(i + 1));
  const std::vector<QString> last = Lines(doc.pages.back());
  ASSERT_GE(last.size(), 4u);
  EXPECT_EQ(last[last.size() - 4], "Bill 100 | $100.00 | False | 12/1/26");
  // Bill i costs i dollars, so the sum is 100 * 101 / 2 = 5050 and what is left is 1600 - 5050 =
  // -3450. The sum has to carry on across the page breaks.
  EXPECT_EQ(last[last.size() - 3], "STILL DUE | $ 5050");
  EXPECT_EQ(last[last.size() - 2], "WAGE | $ 1600");
  EXPECT_EQ(last[last.size() - 1], "LEFT OVER | $ -3450");
  // Nothing is drawn below the bottom margin.
  for (const ReportPage& page : doc.pages)
    for (const DrawItem& i : page.items) EXPECT_LE(i.rect.bottom(), In(10.5) + 0.01);
}

// The summary lines break one by one and are not kept together. After 27 bills there is no room
// for any of them; after 26 the first still fits and the other two move on. The new page repeats
// the name but not the column headings.
TEST_F(Pagination, SummaryLinesThatDoNotFitGoToANewPage) {
  struct Case {
    int bills;
    QString lastOnFirstPage;
    std::vector<QString> secondPage;
  };
  for (const Case& c :
       {Case{27,
             "Bill 27 | $27.00 | False | 12/1/26",
             {kName, "STILL DUE | $ 378", "WAGE | $ 1600", "LEFT OVER | $ 1222"}},
        Case{26, "STILL DUE | $ 351", {kName, "WAGE | $ 1600", "LEFT OVER | $ 1249"}}}) {
    // Each case builds its tables in a directory of its own, so the bills of one do not mix with
    // those of the other.
    TableDir d;
    d.ManyExpenses(c.bills);
    d.Income(800, 2);
    SampleReport r(d);
    const ReportDocument doc = r.rep->Produce();
    ASSERT_EQ(doc.pages.size(), 2u) << c.bills;
    EXPECT_EQ(Lines(doc.pages[1]), c.secondPage) << c.bills;
    EXPECT_EQ(Lines(doc.pages[0]).back(), c.lastOnFirstPage) << c.bills;
  }
}

// With no row to list, the detail band is still printed once with empty texts. It gives no line
// here, and shows only in the position of what follows it.
TEST_F(Pagination, NoUnpaidBillGivesOneEmptyDetailLine) {
  dir.Expenses({{"Rent", 850.00, true, "2026-12-01"}});
  dir.Income(800, 2);
  SampleReport r(dir);
  const ReportDocument doc = r.rep->Produce();
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(Lines(doc.pages[0]), (std::vector<QString>{kName, kHeadings, "STILL DUE | $ 0",
                                                       "WAGE | $ 1600", "LEFT OVER | $ 1600"}));
  // The empty detail band is there: the summary starts one detail band lower.
  for (const DrawItem& i : doc.pages[0].items)
    if (i.text == "STILL DUE") {
      // The 1/3 in this sum is the height of the empty detail band. Without that band STILL DUE
      // would stand 1/3 inch higher.
      EXPECT_NEAR(i.rect.top(), In(0.5 + 5.0 / 12 + 11.0 / 32 + 1.0 / 3 + 1.0 / 12), 0.01);
    }

  // With this switched off an empty dataset gives no page at all, so the name, the headings and
  // the summary disappear too.
  r.rep->SetPrintIfEmpty(false);
  EXPECT_TRUE(r.rep->Produce().pages.empty());
}

// Runs the summary expressions over real tables. Without an income row the wage and the number of
// checks read as 0, so the bills alone remain: 0 - 125.5 = -125.5.
TEST_F(Pagination, SummaryLinesOverTheTables) {
  struct Case {
    std::vector<Bill> bills;
    bool incomeRow;
    QLocale locale;
    std::vector<QString> summary;
  };
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const std::vector<Bill> two = {{"A", 100.00, false, {}}, {"B", 25.50, false, {}}};
  for (const Case& c : {
           Case{two, true, us, {"STILL DUE | $ 125.5", "WAGE | $ 1600", "LEFT OVER | $ 1474.5"}},
           Case{{{"A", 0.10, false, {}}, {"B", 0.20, false, {}}},
                true,
                us,
                {"STILL DUE | $ 0.3", "WAGE | $ 1600", "LEFT OVER | $ 1599.7"}},
           Case{two, false, us, {"STILL DUE | $ 125.5", "WAGE | $ 0", "LEFT OVER | $ -125.5"}},
           Case{two,
                true,
                QLocale(QLocale::German, QLocale::Germany),
                {"STILL DUE | $ 125,5", "WAGE | $ 1600", "LEFT OVER | $ 1474,5"}},
       }) {
    // Produce takes no locale, so the default one decides how the numbers are written. It is set
    // before the report is built and run.
    QLocale::setDefault(c.locale);
    TableDir d;
    d.Expenses(c.bills);
    d.Income(800, 2, c.incomeRow);
    SampleReport r(d);
    const std::vector<QString> lines = AllLines(r.rep->Produce());
    // Guards the step three back from the end below, which would be invalid on a shorter list.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<QString>(lines.end() - 3, lines.end()), c.summary)
        << c.locale.name().toStdString();
  }
}

// The third line from the end is STILL DUE. Two runs in a row must both give 10; a total left over
// from the first would make the second 20.
TEST_F(Pagination, EverySumStartsAfreshAndReadsTheRowsAsStoredNow) {
  dir.Expenses({{"A", 10.00, false, {}}});
  dir.Income(800, 2);
  SampleReport r(dir);
  EXPECT_EQ(AllLines(r.rep->Produce()).end()[-3], "STILL DUE | $ 10");
  EXPECT_EQ(AllLines(r.rep->Produce()).end()[-3], "STILL DUE | $ 10");
  // The row is written straight to the file, not through the report's table. The next run must
  // still list it: 10 + 5.25 = 15.25.
  dir.Exec("expenses.DB", "INSERT INTO expenses VALUES ('B', 5.25, 0, NULL)");
  EXPECT_EQ(AllLines(r.rep->Produce()).end()[-3], "STILL DUE | $ 15.25");
  // The run leaves Table1 on the last row it listed.
  EXPECT_EQ(r.table1.FieldByName("Item").AsString(), "B");
}

// The tables lack Payon and Wage. A data text without its column prints nothing, so the bill has
// three parts, while an expression prints the failure in place of its value. The message repeats
// the name as written in the expression, with or without the prefix.
TEST_F(Pagination, MissingColumnsPrintNothingOrUnknownFunction) {
  dir.Exec("expenses.DB",
           "CREATE TABLE expenses (\"Item\" ALPHA(30), \"Amount\" CURRENCY, \"Paid\" LOGICAL);"
           "INSERT INTO expenses VALUES ('Rent', 850, 0);");
  dir.Exec("income.db",
           "CREATE TABLE income (\"Pay\" CURRENCY, \"Checksleft\" SMALLINT);"
           "INSERT INTO income VALUES (800, 2);");
  SampleReport r(dir);
  const std::vector<QString> lines = AllLines(r.rep->Produce());
  EXPECT_EQ(lines,
            (std::vector<QString>{kName, kHeadings, "Rent | $850.00 | False", "STILL DUE | $ 850",
                                  "WAGE | Unknown function : TABLE2.WAGE",
                                  "LEFT OVER | Unknown function : WAGE"}));
}

// Of the three rows the second is all NULL and yields no line. In the third the empty text is
// skipped, so its line starts with the integer 0, which is a value and does print.
TEST_F(Pagination, DataTextsShowEachKindAsTheUserSeesIt) {
  dir.Exec("kinds.db",
           "CREATE TABLE kinds (\"T\" ALPHA(20), \"I\" INTEGER, \"F\" REAL, \"M\" CURRENCY, "
           "\"L\" LOGICAL, \"D\" DATE);"
           "INSERT INTO kinds VALUES ('text', -42, 1474.5, 1234.5, 1, '2026-12-31');"
           "INSERT INTO kinds VALUES (NULL, NULL, NULL, NULL, NULL, NULL);"
           "INSERT INTO kinds VALUES ('', 0, 0.05, -3, 0, '2027-01-02');");
  db::Table kinds("Kinds");
  kinds.SetDatabaseName(dir.Path());
  kinds.SetTableName("kinds");
  kinds.Open();
  // Declared after kinds and therefore destroyed before it, so the table outlives the report that
  // points to it.
  QObject owner;
  auto* rep = new QuickRep(&owner);
  rep->SetDataSet(&kinds);
  auto* detail = new ReportBand(rep, rbDetail);
  detail->SetHeight(In(1.0 / 3));
  int column = 0;
  // The last name is not a column of the table. It must print nothing and must not disturb the six
  // others.
  for (const char* field : {"T", "I", "F", "M", "L", "D", "Nosuch"}) {
    auto* text = new QRDBText(detail);
    // Columns stand one inch apart, and seven of them fit between the margins, which are 7.5
    // inches apart.
    text->SetLeft(In(column++));
    text->SetHeight(In(17.0 / 96));
    text->SetDataSet(&kinds);
    text->SetDataField(field);
  }
  const ReportDocument doc = rep->Produce();
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(Lines(doc.pages[0]),
            (std::vector<QString>{"text | -42 | 1474.5 | $1,234.50 | True | 12/31/26",
                                  "0 | 0.05 | -$3.00 | False | 1/2/27"}))
      << "negative money with a minus sign, as the grids and the totals show it";
}

// Two kinds of overlong item: one with blanks where a line can break, and a single word of 150
// letters that has to be cut inside the word.
TEST_F(Pagination, LongTextsStayInTheirLineAndOffTheNextColumn) {
  const std::string longItem =
      "Phone and internet for the whole family including the new mobile contract and a very "
      "long description that goes on and on past the amount column and beyond the page";
  const std::string oneWord(150, 'W');
  dir.Expenses({{longItem, 65.00, false, "2026-12-21"},
                {oneWord, 1.00, false, {}},
                {"Water", 2.00, false, {}}},
               250);
  dir.Income(800, 2);
  SampleReport r(dir);
  const ReportDocument doc = r.rep->Produce();
  ASSERT_EQ(doc.pages.size(), 1u);
  const std::vector<QString> lines = Lines(doc.pages[0]);
  // Name, headings, three bills and three summary lines. An item that wrapped onto a line of its
  // own would raise the count.
  ASSERT_EQ(lines.size(), 8u);
  // The item is cut before AMOUNT with an ellipsis; the other columns are whole.
  for (int row : {2, 3}) {
    const QStringList parts = lines[row].split(" | ");
    // The second bill has no date, so its line has one part fewer.
    ASSERT_EQ(parts.size(), row == 2 ? 4 : 3) << lines[row].toStdString();
    EXPECT_TRUE(parts[0].endsWith(QChar(0x2026))) << parts[0].toStdString();
    EXPECT_EQ(parts[1], row == 2 ? "$65.00" : "$1.00");
  }
  EXPECT_TRUE(lines[2].startsWith("Phone and internet for the whole"));
  EXPECT_EQ(lines[4], "Water | $2.00 | False");
  // Every text run lies inside its band, and the item's ends where AMOUNT begins.
  std::vector<QRectF> bands;
  for (const DrawItem& i : doc.pages[0].items)
    if (i.kind == DrawItem::Kind::FillRect && i.rect.width() > In(7.49)) bands.push_back(i.rect);
  for (const DrawItem& i : doc.pages[0].items) {
    if (i.kind != DrawItem::Kind::Text) continue;
    const bool inside = std::any_of(bands.begin(), bands.end(), [&](const QRectF& b) {
      // The band is widened by a hundredth of a unit so that rounding at its edges does not count
      // as sticking out.
      return b.adjusted(-0.01, -0.01, 0.01, 0.01).contains(i.rect);
    });
    EXPECT_TRUE(inside) << i.text.toStdString();
    if (i.text.startsWith("Phone") || i.text.startsWith("WWW")) {
      EXPECT_LE(i.rect.right(), In(4) + 0.01);
    }
  }
}

// The line feed and the tab each become one blank, which keeps the item on a single line. The text
// of two million letters must come out cut, with its other columns intact.
TEST_F(Pagination, LineBreaksTabsAndHugeTextsPrintOnTheirLine) {
  dir.Exec("expenses.DB",
           "CREATE TABLE expenses (\"Item\" TEXT, \"Amount\" CURRENCY, \"Paid\" LOGICAL, "
           "\"Payon\" DATE);"
           "INSERT INTO expenses VALUES ('Water' || char(10) || 'and' || char(9) || 'sewer', 1, 0, "
           "NULL);"
           "INSERT INTO expenses VALUES (printf('%.*c', 2000000, 'x'), 2, 0, NULL);");
  dir.Income(1, 1);
  SampleReport r(dir);
  const std::vector<QString> lines = AllLines(r.rep->Produce());
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[2], "Water and sewer | $1.00 | False");
  // Messages show just 80 characters of the line, so that a failure does not pour the huge text
  // into the log.
  EXPECT_TRUE(lines[3].startsWith("xxxx")) << lines[3].left(80).toStdString();
  EXPECT_TRUE(lines[3].endsWith(QString(QChar(0x2026)) + " | $2.00 | False"))
      << lines[3].right(80).toStdString();
}

// The literal is split after \x07 and \x7f because a hex escape takes in the hex digits that
// follow it: the b or c after it would otherwise become part of the character's number.
TEST_F(Pagination, EveryControlCharacterAndLineSeparatorPrintsAsABlank) {
  // A bell, delete, a C1 control (next line), the line and paragraph separators; "~" and
  // "\u00a0" (no-break space) print as they are.
  const std::string item =
      "a\x07"
      "b\x7f"
      "c\u0085d\u2028e\u2029f~g\u00a0h";
  dir.Expenses({{item, 1, false, {}}});
  dir.Income(1, 1);
  SampleReport r(dir);
  const std::vector<QString> lines = AllLines(r.rep->Produce());
  ASSERT_EQ(lines.size(), 6u);
  // Each replaced character gives exactly one blank.
  EXPECT_EQ(lines[2], QStringLiteral("a b c d e f~g\u00a0h | $1.00 | False"));
}

TEST_F(Pagination, WrappedTextFillsATallControlLineByLine) {
  const std::string greek =
      "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho "
      "sigma tau upsilon phi chi psi omega";
  dir.Expenses({{greek + " " + greek, 1.0, false, {}}}, 250);
  dir.Income(1, 1);
  SampleReport r(dir);
  // The band is made taller along with the item, since texts are cut to their band and half an
  // inch would not fit into the usual 1/3.
  r.detail->SetHeight(In(1));
  r.item->SetHeight(In(0.5));  // room for three lines of 10 point text
  const ReportDocument doc = r.rep->Produce();
  // Picks out the item's lines by place. The detail band runs from 1.26 to 2.26 inches, so the
  // limits 1.3 and 2.3 leave out the headings above, at 1.0, and the summary texts below, which
  // start at about 2.34.
  std::vector<const DrawItem*> itemLines;
  for (const DrawItem& i : doc.pages[0].items)
    if (i.kind == DrawItem::Kind::Text && i.rect.left() < In(1.2) && i.font.pointSizeF() == 10 &&
        i.rect.top() > In(1.3) && i.rect.top() < In(2.3))
      itemLines.push_back(&i);
  ASSERT_EQ(itemLines.size(), 3u);
  QString joined;
  for (const DrawItem* i : itemLines) {
    EXPECT_LE(i->rect.right(), In(4) + 0.01);
    joined += i->text + " ";
  }
  EXPECT_TRUE(joined.startsWith("alpha beta gamma")) << joined.toStdString();
  // The words need more than three lines, so the last line that fits carries the ellipsis and the
  // rest is dropped.
  EXPECT_TRUE(itemLines[2]->text.endsWith(QChar(0x2026))) << joined.toStdString();
  EXPECT_GT(itemLines[1]->rect.top(), itemLines[0]->rect.top());
  // The control starts at about 1.34 inches and is half an inch high, so its lines must end by
  // 1.84, with one unit allowed for rounding.
  EXPECT_LE(itemLines[2]->rect.bottom(), In(0.5 + 5.0 / 12 + 11.0 / 32 + 1.0 / 12 + 0.5) + 1);
}

// The name has a font size of its own, 12 points; the other texts take the report's 10.
TEST_F(Pagination, OwnFontOrTheReportsFont) {
  dir.Expenses({});
  dir.Income(1, 1);
  SampleReport r(dir);
  const ReportDocument doc = r.rep->Produce();
  for (const DrawItem& i : doc.pages[0].items) {
    if (i.kind != DrawItem::Kind::Text) continue;
    EXPECT_EQ(i.font.family(), "Arial");
    EXPECT_EQ(i.font.pointSizeF(), i.text == kName ? 12 : 10) << i.text.toStdString();
    EXPECT_EQ(i.color, QColor(Qt::black));
  }
}

// A detail band of 12 inches cannot fit into the 10 between the margins, not even on a new page.
// It has to be placed there and cut, because moving it on again would never end.
TEST_F(Pagination, ABandTallerThanThePageIsCutAndThePagesGoOn) {
  dir.ManyExpenses(2);
  dir.Income(1, 1);
  SampleReport r(dir);
  r.detail->SetHeight(In(12));
  const ReportDocument doc = r.rep->Produce();
  // The headings' page, then a bill per page (each cut at the bottom margin), the summary.
  ASSERT_EQ(doc.pages.size(), 4u);
  EXPECT_EQ(Lines(doc.pages[0]), (std::vector<QString>{kName, kHeadings}));
  // Income is 1 * 1 and the bills are 1 + 2, so -2 is left. Both bills are counted although their
  // bands were cut.
  EXPECT_EQ(Lines(doc.pages[3]).back(), "LEFT OVER | $ -2");
  for (const ReportPage& page : doc.pages)
    for (const DrawItem& i : page.items) EXPECT_LE(i.rect.bottom(), In(10.5) + 0.01);
}

// The queued call cannot run before Produce handles waiting events, so what it records comes from
// inside the outer run. Its attempt to start another run must come back empty and leave the outer
// one unharmed.
TEST_F(Pagination, WaitingEventsPassDuringARunAndARunCannotStartInsideAnother) {
  dir.ManyExpenses(5);
  dir.Income(1, 1);
  SampleReport r(dir);
  std::vector<bool> busy;
  std::vector<std::size_t> nested;
  // Waiting when the run starts: it runs inside the run.
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        busy.push_back(r.rep->Busy());
        nested.push_back(r.rep->Produce().pages.size());
        r.rep->Preview();  // returns at once: no window
        r.rep->Print();
      },
      Qt::QueuedConnection);
  const ReportDocument doc = r.rep->Produce();
  EXPECT_EQ(doc.pages.size(), 1u);
  // One entry, and it is true: the call ran once, while the outer run was under way.
  EXPECT_EQ(busy, std::vector<bool>{true});
  EXPECT_EQ(nested, std::vector<std::size_t>{0});
  EXPECT_EQ(r.rep->OpenPreview(), nullptr);
  // The busy state must end with the run; if it stayed set, later runs would be refused as the
  // nested one was.
  EXPECT_FALSE(r.rep->Busy());
}

}  // namespace
}  // namespace report
