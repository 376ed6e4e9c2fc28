#include "report/Unit2.h"

#include <QFont>

#include "db/datasource.h"
#include "db/table.h"

Texpenseform* expenseform = nullptr;

Texpenseform::Texpenseform() {
  setObjectName(QStringLiteral("expenseform"));
  setWindowTitle(QStringLiteral("Expense Report"));
  SetScaled(false);
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPixelSize(11);
  setFont(f);
  setGeometry(198, 153, 696, 480);

  // The report template's components are created here, first, as the definition has them.

  Table1 = Own<db::Table>("Table1");
  Table1->SetTableName("expenses.DB");
  Table1->SetFilter("PAID <> TRUE");
  Table1->SetFiltered(true);
  Table1->SetFilterOptions(db::foCaseInsensitive);
  DataSource1 = Own<db::DataSource>("DataSource1");
  DataSource1->SetDataSet(Table1);
  Table2 = Own<db::Table>("Table2");
  Table2->SetTableName("income.db");
  DataSource2 = Own<db::DataSource>("DataSource2");
  DataSource2->SetDataSet(Table2);

  Table1->Open();
  Table2->Open();
}
