// A report template for the component tests, laid out like the expense report: the report's
// name on every page, column headings, one line per unpaid bill, and three summary lines.
#pragma once

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "platform/db/table.h"
#include "platform/report/fonts.h"
#include "platform/report/quickrep.h"
#include "tests/report/tables.h"

namespace report::test {

// Converts inches to tenths of a millimetre, the unit every position and size here is set in:
// In(0.5) is 127.
constexpr qreal In(qreal inches) { return inches * 254.0; }

// Both tables are filtered, named and opened before the report and its bands are built. The report
// is given the addresses of table1 and table2, so they must stay put; the QObject member keeps the
// struct from being copied or moved.
struct SampleReport {
  explicit SampleReport(const TableDir& dir) : SampleReport(dir.Path()) {}
  explicit SampleReport(const std::string& dir) {
    table1.SetDatabaseName(dir);
    table1.SetTableName("expenses.DB");
    // Leaves only unpaid bills in table1, so the detail lines and SUM(Amount) leave out the paid
    // ones.
    table1.SetFilter("PAID <> TRUE");
    table1.SetFiltered(true);
    table1.SetFilterOptions(db::foCaseInsensitive);
    table2.SetDatabaseName(dir);
    table2.SetTableName("income.db");
    table1.Open();
    table2.Open();

    rep = new QuickRep(&owner, "QuickRep1");
    rep->SetDataSet(&table1);
    // Table2 feeds no band; just the summary expressions use its columns.
    rep->SetFormTables({&table1, &table2});
    header = Band(rbPageHeader, 5.0 / 12);
    title = Band(rbTitle, 11.0 / 32);
    detail = Band(rbDetail, 1.0 / 3);
    summary = Band(rbSummary, 5.0 / 12);
    // The children form a chain, child1 below the summary and child2 below child1, which sets the
    // order STILL DUE, WAGE, LEFT OVER.
    child1 = Child(summary);
    child2 = Child(child1);

    name = Label(header, 2.0 / 3, "FERNCASTLE   EXPENSE   REPORT", 19.0 / 96);
    name->SetFont(ReportFont("Arial", 12), Qt::black);
    Label(title, 2.0 / 3, "ITEM");
    Label(title, 3.5, "AMOUNT");
    Label(title, 13.0 / 3, "PAID");
    Label(title, 5, "PAY ON");
    // Each field's left edge repeats that of its heading in the title band; change them in pairs.
    item = Data(2.0 / 3, "Item");
    Data(3.5, "Amount");
    Data(13.0 / 3, "Paid");
    Data(5, "Payon");
    Label(summary, 2.0 / 3, "STILL DUE");
    Expr(summary, "'$ '+SUM(Table1.Amount)");
    Label(child1, 2.0 / 3, "WAGE");
    Expr(child1, "'$ '+Table2.Wage*TABLE2.CHECKSLEFT");
    Label(child2, 2.0 / 3, "LEFT OVER");
    Expr(child2, "'$ '+(WAGE*CHECKSLEFT)-SUM(AMOUNT)");
  }

  // Needs rep to be set, as does Child, so the constructor makes the report first.
  ReportBand* Band(BandType type, qreal height) {
    auto* band = new ReportBand(rep, type);
    band->SetHeight(In(height));
    return band;
  }
  ChildBand* Child(ReportBand* parent) {
    auto* band = new ChildBand(rep);
    band->SetParentBand(parent);
    band->SetHeight(In(5.0 / 12));
    return band;
  }
  // The top is 1/12 inch, about 21 units. A 17/96 inch label adds 45 and ends near 66, inside the
  // lowest band, the detail at about 85.
  void Place(ReportControl* c, qreal left, qreal height) {
    c->SetLeft(In(left));
    c->SetTop(In(1.0 / 12));
    c->SetHeight(In(height));
    c->SetWidth(In(0.5));
  }
  QRLabel* Label(ReportBand* band, qreal left, const QString& caption, qreal height = 17.0 / 96) {
    auto* label = new QRLabel(band);
    Place(label, left, height);
    label->SetCaption(caption);
    return label;
  }
  QRDBText* Data(qreal left, const QString& field) {
    auto* text = new QRDBText(detail);
    Place(text, left, 17.0 / 96);
    text->SetDataSet(&table1);
    text->SetDataField(field);
    return text;
  }
  QRExpr* Expr(ReportBand* band, const QString& expression) {
    auto* expr = new QRExpr(band);
    Place(expr, 3.5, 17.0 / 96);
    expr->SetExpression(expression);
    return expr;
  }

  // The summary expressions use these names as prefixes, in mixed case (Table2.Wage,
  // TABLE2.CHECKSLEFT).
  db::Table table1{"Table1"};
  db::Table table2{"Table2"};
  // Declared after the tables, so it is destroyed before them.
  QObject owner;
  QuickRep* rep = nullptr;
  ReportBand *header, *title, *detail, *summary;
  ChildBand *child1, *child2;
  QRLabel* name;
  QRDBText* item;
};

// The texts of a page line by line, top to bottom: runs whose tops lie within a few tenths
// of a millimetre of each other form one line, left to right, joined by " | ".
inline std::vector<QString> Lines(const ReportPage& page) {
  std::map<long, std::vector<const DrawItem*>> rows;
  // Tops are rounded to steps of 5 units: 148 and 152 both give key 30, while 153 gives 31. The
  // map's key order then yields the rows from top to bottom.
  for (const DrawItem& item : page.items)
    if (item.kind == DrawItem::Kind::Text)
      rows[std::lround(item.rect.top() / 5.0)].push_back(&item);
  std::vector<QString> lines;
  for (auto& [top, items] : rows) {
    std::sort(items.begin(), items.end(),
              [](const DrawItem* a, const DrawItem* b) { return a->rect.left() < b->rect.left(); });
    QStringList parts;
    for (const DrawItem* item : items) parts << item->text;
    lines.push_back(parts.join(" | "));
  }
  return lines;
}

// Joins the pages in order with no mark between them, so a header shows up once per page.
inline std::vector<QString> AllLines(const ReportDocument& doc) {
  std::vector<QString> all;
  for (const ReportPage& page : doc.pages)
    for (const QString& line : Lines(page)) all.push_back(line);
  return all;
}

}  // namespace report::test
