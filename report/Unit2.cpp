// The report form: its two filtered table objects and the expense report template QuickRep1,
// laid out as designed.
#include "report/Unit2.h"

#include <QFont>

#include "platform/db/datasource.h"
#include "platform/db/table.h"
#include "platform/report/fonts.h"

// Builds the expense report form in code: window settings, then the report's bands and controls,
// then the two tables with their data sources, and last the links between them. The report
// controls first get only field names and expression texts; the table objects are attached once
// they exist, and the tables are opened after that. The detail band shows the filtered expenses of
// Table1, while the summary band and the two child bands chained to it combine their sum with the
// wage fields of Table2.
Texpenseform* expenseform = nullptr;

namespace {

// The template stores lengths in tenths of a millimetre.
constexpr qreal In(qreal inches) { return inches * report::kUnitsPerInch; }

// The controls' heights as designed: 17 pixels at 96 pixels per inch, the title's 19.
constexpr qreal kTextLine = 17.0 / 96;
constexpr qreal kTitleLine = 19.0 / 96;

// Every control stands 1/12 inch below the top of its band, as wide as its text.
template <class Control>
Control* Place(Control* control, qreal left, qreal height) {
  // Both left and height arrive in inches and are converted here. The control comes back with its
  // own type, so a caller can create, place and store it in one statement.
  control->SetLeft(In(left));
  control->SetTop(In(1.0 / 12));
  control->SetHeight(In(height));
  control->SetAutoSize(true);
  control->SetWordWrap(true);
  control->SetColor(Qt::white);
  control->SetTransparent(false);
  return control;
}

report::QRLabel* Label(report::ReportBand* band, const char* name, qreal left, qreal height,
                       const QString& caption) {
  auto* label = Place(new report::QRLabel(band, QString::fromLatin1(name)), left, height);
  label->SetCaption(caption);
  return label;
}

// Takes the height in inches. The child bands are not made here, because their constructor takes
// no band type and they need a parent band instead.
report::ReportBand* Band(report::QuickRep* rep, report::BandType type, const char* name,
                         qreal height) {
  auto* band = new report::ReportBand(rep, type, QString::fromLatin1(name));
  band->SetHeight(In(height));
  band->SetColor(Qt::white);
  return band;
}

}  // namespace

// CreateReport has to run before the linking below, which dereferences QuickRep1 and the four
// QRDBText members that it sets.
Texpenseform::Texpenseform() {
  setObjectName(QStringLiteral("expenseform"));
  setWindowTitle(QStringLiteral("Expense Report"));
  // With scaling off, the 11-pixel font and the 696 by 480 client area stay the same at every
  // screen density.
  SetScaled(false);
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPixelSize(11);
  setFont(f);
  setGeometry(198, 153, 696, 480);

  CreateReport();

  Table1 = Own<db::Table>("Table1");
  Table1->SetTableName("expenses.DB");
  // The filter also shapes the totals: the report's sums are meant to cover only expenses not
  // marked paid. It is set before Open, so the table never opens unfiltered.
  Table1->SetFilter("PAID <> TRUE");
  Table1->SetFiltered(true);
  Table1->SetFilterOptions(db::foCaseInsensitive);
  DataSource1 = Own<db::DataSource>("DataSource1");
  DataSource1->SetDataSet(Table1);
  Table2 = Own<db::Table>("Table2");
  Table2->SetTableName("income.db");
  DataSource2 = Own<db::DataSource>("DataSource2");
  DataSource2->SetDataSet(Table2);

  // References between components are resolved once all of them exist.
  QuickRep1->SetDataSet(Table1);
  // The expressions refer to Table1 and Table2 by name, so renaming either component means
  // changing the expression texts in CreateReport too.
  QuickRep1->SetFormTables({Table1, Table2});
  for (report::QRDBText* text : {QRDBText1, QRDBText2, QRDBText3, QRDBText4})
    text->SetDataSet(Table1);

  Table1->Open();
  Table2->Open();
}

// Runs while Table1 and Table2 are not yet made, so nothing in here may use them.
void Texpenseform::CreateReport() {
  using namespace report;
  QuickRep1 = new QuickRep(this, QStringLiteral("QuickRep1"));
  PageSettings& page = QuickRep1->Page();
  page.paperSize = QPageSize::Letter;
  page.orientation = QPageLayout::Portrait;
  page.bottomMargin = 127.0;
  // At 254 units per inch, 2794 is 11 inches and the width 2159 is 8.5, matching Letter. The 127
  // margins are half an inch each, leaving 7.5 by 10 inches to print on.
  page.length = 2794.0;
  page.topMargin = 127.0;
  page.width = 2159.0;
  page.leftMargin = 127.0;
  page.rightMargin = 127.0;
  QuickRep1->SetOptions(FirstPageHeader | LastPageFooter);
  // Once every expense is paid the filter leaves no rows, and the report is still to be printed.
  QuickRep1->SetPrintIfEmpty(true);
  QuickRep1->SetFont(ReportFont(QStringLiteral("Arial"), 10), WindowTextColor());
  QuickRep1->SetShowProgress(true);
  QuickRep1->SetReportTitle(QString());
  PrinterSettings& printer = QuickRep1->PrinterSetup();
  printer.copies = 1;
  printer.duplex = false;
  printer.firstPage = 0;
  printer.lastPage = 0;

  // A band must hold the 1/12 inch offset plus its text: at 96 pixels per inch this one is 33
  // pixels high, and its labels end at 8 + 17 = 25.
  QRBand1 = Band(QuickRep1, rbTitle, "QRBand1", 11.0 / 32);
  DetailBand1 = Band(QuickRep1, rbDetail, "DetailBand1", 1.0 / 3);
  // The left positions 2/3, 3.5, 13/3 and 5 inches are repeated by the heading labels in QRBand1;
  // move a column in both places or the headings no longer line up.
  QRDBText2 = Place(new QRDBText(DetailBand1, QStringLiteral("QRDBText2")), 3.5, kTextLine);
  QRDBText2->SetDataField(QStringLiteral("Amount"));
  QRDBText3 = Place(new QRDBText(DetailBand1, QStringLiteral("QRDBText3")), 13.0 / 3, kTextLine);
  QRDBText3->SetDataField(QStringLiteral("Paid"));
  QRDBText4 = Place(new QRDBText(DetailBand1, QStringLiteral("QRDBText4")), 5, kTextLine);
  QRDBText4->SetDataField(QStringLiteral("Payon"));
  PageHeaderBand1 = Band(QuickRep1, rbPageHeader, "PageHeaderBand1", 5.0 / 12);
  QRLabel1 = Label(PageHeaderBand1, "QRLabel1", 2.0 / 3, kTitleLine,
                   QStringLiteral("FERNCASTLE   EXPENSE   REPORT"));
  QRLabel1->SetFont(ReportFont(QStringLiteral("Arial"), 12), WindowTextColor());
  QRLabel2 = Label(QRBand1, "QRLabel2", 2.0 / 3, kTextLine, QStringLiteral("ITEM"));
  QRLabel3 = Label(QRBand1, "QRLabel3", 3.5, kTextLine, QStringLiteral("AMOUNT"));
  QRLabel4 = Label(QRBand1, "QRLabel4", 13.0 / 3, kTextLine, QStringLiteral("PAID"));
  QRLabel5 = Label(QRBand1, "QRLabel5", 5, kTextLine, QStringLiteral("PAY ON"));
  // The leftmost column, though created last: its place comes from the left value, not from the
  // order of creation.
  QRDBText1 = Place(new QRDBText(DetailBand1, QStringLiteral("QRDBText1")), 2.0 / 3, kTextLine);
  QRDBText1->SetDataField(QStringLiteral("Item"));

  SummaryBand1 = Band(QuickRep1, rbSummary, "SummaryBand1", 5.0 / 12);
  QRExpr1 = Place(new QRExpr(SummaryBand1, QStringLiteral("QRExpr1")), 3.5, kTextLine);
  QRExpr1->SetExpression(QStringLiteral("'$ '+SUM(Table1.Amount)"));
  QRLabel6 = Label(SummaryBand1, "QRLabel6", 2.0 / 3, kTextLine, QStringLiteral("STILL DUE"));

  ChildBand1 = new ChildBand(QuickRep1, QStringLiteral("ChildBand1"));
  // The chain SummaryBand1, ChildBand1, ChildBand2 sets the order of the closing lines: still due,
  // wage, left over.
  ChildBand1->SetParentBand(SummaryBand1);
  ChildBand1->SetHeight(In(5.0 / 12));
  QRExpr2 = Place(new QRExpr(ChildBand1, QStringLiteral("QRExpr2")), 3.5, kTextLine);
  QRExpr2->SetExpression(QStringLiteral("'$ '+Table2.Wage*TABLE2.CHECKSLEFT"));
  QRExpr2->SetFont(ReportFont(QStringLiteral("Arial"), 10), WindowTextColor());
  QRLabel7 = Label(ChildBand1, "QRLabel7", 2.0 / 3, kTextLine, QStringLiteral("WAGE"));

  ChildBand2 = new ChildBand(QuickRep1, QStringLiteral("ChildBand2"));
  ChildBand2->SetParentBand(ChildBand1);
  ChildBand2->SetHeight(In(5.0 / 12));
  QRExpr3 = Place(new QRExpr(ChildBand2, QStringLiteral("QRExpr3")), 3.5, kTextLine);
  // These fields carry no table name, so WAGE, CHECKSLEFT and AMOUNT should each stay unique
  // across the two tables.
  QRExpr3->SetExpression(QStringLiteral("'$ '+(WAGE*CHECKSLEFT)-SUM(AMOUNT)"));
  QRLabel8 = Label(ChildBand2, "QRLabel8", 2.0 / 3, kTextLine, QStringLiteral("LEFT OVER"));

  // Printing an expression must not restart its running sum.
  for (QRExpr* expr : {QRExpr1, QRExpr2, QRExpr3}) expr->SetResetAfterPrint(false);
}
