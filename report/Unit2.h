// The report form: never shown; it holds the expense report QuickRep1 and its own two table
// objects, Table1 over the unpaid rows of expenses.DB and Table2 over income.db. The one
// instance is the global `expenseform`.
#pragma once

#include "platform/report/quickrep.h"
#include "platform/ui/form.h"

namespace db {
class DataSource;
class Table;
}  // namespace db

class Texpenseform : public ui::Form {
  Q_OBJECT

 public:
  Texpenseform();

  // The components, in the definition's order.
  db::DataSource* DataSource1 = nullptr;
  db::Table* Table1 = nullptr;  // "expenses.DB", filtered to "PAID <> TRUE"
  report::QuickRep* QuickRep1 = nullptr;
  report::ReportBand* QRBand1 = nullptr;
  report::ReportBand* DetailBand1 = nullptr;
  report::QRDBText* QRDBText2 = nullptr;
  report::QRDBText* QRDBText3 = nullptr;
  report::QRDBText* QRDBText4 = nullptr;
  report::ReportBand* PageHeaderBand1 = nullptr;
  report::QRLabel* QRLabel1 = nullptr;
  report::QRLabel* QRLabel2 = nullptr;
  report::QRLabel* QRLabel3 = nullptr;
  report::QRLabel* QRLabel4 = nullptr;
  report::QRLabel* QRLabel5 = nullptr;
  report::QRDBText* QRDBText1 = nullptr;
  db::DataSource* DataSource2 = nullptr;
  db::Table* Table2 = nullptr;  // "income.db"
  report::ReportBand* SummaryBand1 = nullptr;
  report::QRExpr* QRExpr1 = nullptr;
  report::QRLabel* QRLabel6 = nullptr;
  report::ChildBand* ChildBand1 = nullptr;
  report::QRExpr* QRExpr2 = nullptr;
  report::QRLabel* QRLabel7 = nullptr;
  report::ChildBand* ChildBand2 = nullptr;
  report::QRExpr* QRExpr3 = nullptr;
  report::QRLabel* QRLabel8 = nullptr;

 private:
  void CreateReport();
};

extern Texpenseform* expenseform;
