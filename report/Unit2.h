// The report form: never shown; it holds the expense report and its own two table objects,
// Table1 over the unpaid rows of expenses.DB and Table2 over income.db. The one instance is
// the global `expenseform`.
#pragma once

#include "ui/form.h"

namespace db {
class DataSource;
class Table;
}  // namespace db

class Texpenseform : public ui::Form {
  Q_OBJECT

 public:
  Texpenseform();

  // The report template (QuickRep1, its bands and their controls) is declared here, before
  // the data sources and tables, in the definition's order.

  db::DataSource* DataSource1 = nullptr;
  db::Table* Table1 = nullptr;  // "expenses.DB", filtered to "PAID <> TRUE"
  db::DataSource* DataSource2 = nullptr;
  db::Table* Table2 = nullptr;  // "income.db"
};

extern Texpenseform* expenseform;
