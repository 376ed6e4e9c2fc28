#include "app/Unit1.h"

#include <QIcon>

#include "aboutbox/about.h"
#include "db/datasource.h"
#include "db/table.h"
#include "report/Unit2.h"
#include "shell/launcher.h"
#include "ui/application.h"

Tmain* mainForm = nullptr;

Tmain::Tmain() {
  setupUi(this);

  Table1 = Own<db::Table>("Table1");
  Table1->SetTableName("expenses");
  DataSource1 = Own<db::DataSource>("DataSource1");
  DataSource1->SetDataSet(Table1);
  Table2 = Own<db::Table>("Table2");
  Table2->SetTableName("checkbk.db");
  DataSource2 = Own<db::DataSource>("DataSource2");
  DataSource2->SetDataSet(Table2);
  Table3 = Own<db::Table>("Table3");
  Table3->SetTableName("income.db");
  DataSource3 = Own<db::DataSource>("DataSource3");
  DataSource3->SetDataSet(Table3);
  BindDataControls([this](const QString& name) -> db::DataSource* {
    if (name == QLatin1String("DataSource1")) return DataSource1;
    if (name == QLatin1String("DataSource2")) return DataSource2;
    if (name == QLatin1String("DataSource3")) return DataSource3;
    return nullptr;
  });

  SetBorderStyle(ui::BorderStyle::Single);
  SetBorderIcons(ui::biSystemMenu | ui::biMinimize);
  SetPosition(ui::FormPosition::ScreenCenter);
  ApplyDesignMetrics(96, 13);
  SetClientSize(764, 459);
  setWindowIcon(QIcon(QStringLiteral(":/fernbook/fernbook.xpm")));
  Connections();

  // The tables open once every component is loaded, in the definition's order.
  Table1->Open();
  Table2->Open();
  Table3->Open();
}

void Tmain::Connections() {
  OnClose = [this](ui::CloseAction& action) { FormClose(action); };
  ui::Connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
  ui::Connect(Add1, &QAction::triggered, this, [this] { Add1Click(); });
  ui::Connect(Update1, &QAction::triggered, this, [this] { Update1Click(); });
  ui::Connect(Delete1, &QAction::triggered, this, [this] { Delete1Click(); });
  ui::Connect(Office97Button4, &QAbstractButton::clicked, this, [this] { Office97Button4Click(); });
  ui::Connect(Office97Button3, &QAbstractButton::clicked, this, [this] { Office97Button3Click(); });
  ui::Connect(Office97Button1, &QAbstractButton::clicked, this, [this] { Office97Button1Click(); });
  ui::Connect(Office97Button2, &QAbstractButton::clicked, this, [this] { Office97Button2Click(); });
  ui::Connect(Total1, &QAction::triggered, this, [this] { Total1Click(); });
  ui::Connect(Print1, &QAction::triggered, this, [this] { Print1Click(); });
  ui::Connect(Print2, &QAction::triggered, this, [this] { Print2Click(); });
  ui::Connect(Calculator1, &QAction::triggered, this, [this] { Calculator1Click(); });
  ui::Connect(Help2, &QAction::triggered, this, [this] { Help2Click(); });
  ui::Connect(About1, &QAction::triggered, this, [this] { About1Click(); });
}

void SaveAllTables() {
  mainForm->Table1->Edit();
  mainForm->Table1->Post();
  mainForm->Table2->Edit();
  mainForm->Table2->Post();
  mainForm->Table3->Edit();
  mainForm->Table3->Post();
  expenseform->Table1->Edit();
  expenseform->Table1->Post();
  expenseform->Table2->Edit();
  expenseform->Table2->Post();
}

void Tmain::FormClose(ui::CloseAction&) { SaveAllTables(); }

void Tmain::Exit1Click() { ui::App().Terminate(); }

// Handlers whose work comes with the row commands, the totals, the running balance, the
// report, calculator and help commands and the About box. Each is already wired.
void Tmain::Add1Click() {}
void Tmain::Update1Click() {}
void Tmain::Delete1Click() {}
void Tmain::Office97Button4Click() {}
void Tmain::Office97Button3Click() {}
void Tmain::Office97Button1Click() {}
void Tmain::Office97Button2Click() {}
void Tmain::Total1Click() {}
void Tmain::Print1Click() {}
void Tmain::Print2Click() {}
void Tmain::Calculator1Click() { shell::ExecuteFile("calc", "", "", shell::SW_SHOWNORMAL); }
void Tmain::Help2Click() { shell::ExecuteFile("fernhelp.hlp", "", "", shell::SW_SHOWNORMAL); }
void Tmain::About1Click() { ui::App().CreateForm(aboutform1); }
