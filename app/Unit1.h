// The main window: the CHECKBOOK, EXPENSES and INCOME pages over the three tables, the main
// menu, the checkbook grid's pop-up menu and the four Total buttons; SaveAllTables.
//
// The window's widgets come from Unit1.ui (members inherited from Ui::Tmain, named as the
// definition names them); its table objects and data sources are made in the constructor
// and owned by the form. The one instance is the global `mainForm` (the form's object name
// is "main").
#pragma once

#include "platform/ui/form.h"
#include "ui_Unit1.h"

namespace db {
class DataSource;
class Table;
}  // namespace db

class Tmain : public ui::Form, public Ui::Tmain {
  Q_OBJECT

 public:
  Tmain();

  db::Table* Table1 = nullptr;  // "expenses", shown by DBGrid2 (EXPENSES)
  db::Table* Table2 = nullptr;  // "checkbk.db", shown by DBGrid1 (CHECKBOOK)
  db::Table* Table3 = nullptr;  // "income.db", shown by wage and checksleft (INCOME)
  db::DataSource* DataSource1 = nullptr;
  db::DataSource* DataSource2 = nullptr;
  db::DataSource* DataSource3 = nullptr;

  // Event handlers, wired in Connections().
  void FormClose(ui::CloseAction& Action);
  void Exit1Click();
  void Add1Click();
  void Update1Click();
  void Delete1Click();
  void Office97Button4Click();
  void Office97Button3Click();
  void Office97Button1Click();
  void Office97Button2Click();
  void Total1Click();
  void Print1Click();
  void Print2Click();
  void Calculator1Click();
  void Help2Click();
  void About1Click();

 private:
  void Connections();
  // The table of the page in front for the Edit menu: Table1 (EXPENSES), Table2 (CHECKBOOK),
  // none for INCOME.
  db::Table* FrontTable() const;
};

extern Tmain* mainForm;

// Puts each of the five table objects into edit state and posts it, in the order
// mainForm->Table1, Table2, Table3, expenseform->Table1, expenseform->Table2. The first
// Edit or Post that fails throws; the table objects after it are not touched.
void SaveAllTables();

// Adds up the amounts of the expenses not marked paid into the kept unpaid total and shows it
// in box 3 and on the EXPENSES page; leaves Table1 on its last row.
void TotalUnpaidExpenses();
