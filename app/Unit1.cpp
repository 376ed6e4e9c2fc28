// The main window's handlers: closing and saving, the Edit menu's row commands, the four Total
// buttons, the running balance, and the File, Calculator and Help commands.
#include "app/Unit1.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWindow>

#include "aboutbox/about.h"
#include "app/fernbook.xpm"
#include "platform/core/fpu.h"
#include "platform/core/numtext.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/opening.h"
#include "platform/db/table.h"
#include "platform/shell/launcher.h"
#include "platform/ui/application.h"
#include "report/Unit2.h"

Tmain* mainForm = nullptr;

namespace {

// Kept between clicks so that box 4 can combine them; never stored. The window is made once
// a run, so its construction is where a run starts them at 0.
double UnpaidTotal = 0;
double CheckbookBalance = 0;

// The window's icon, built in and read by Qt's own XPM reader. An image reader, even one told
// the format, first lists every image-format plugin and reads each one's description.
QIcon WindowIcon() { return QIcon(QPixmap::fromImage(QImage(fernbook_icon))); }

QString Money(double amount) { return QString::fromStdString(core::MoneyText(amount)); }

}  // namespace

Tmain::Tmain() {
  UnpaidTotal = 0;
  CheckbookBalance = 0;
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
  // The tables open on a thread while the widgets are made, which at start wait for the font
  // list or the session bus.
  db::TableOpening opening({Table1, Table2, Table3});
  SetBorderStyle(ui::BorderStyle::Single);
  SetBorderIcons(ui::biSystemMenu | ui::biMinimize);
  SetPosition(ui::FormPosition::ScreenCenter);
  // The window system's window is made with the form's window settings now, while the fonts
  // are listed, rather than when the window is first shown; so is its cursor, read from the
  // cursor theme's files.
  create();
  windowHandle()->setCursor(cursor());
  TakeDesignFontInPixels(ui::kDesignPixelsPerInch);
  setupUi(this);

  ApplyDesignMetrics(ui::kDesignPixelsPerInch, ui::kDesignTextHeight);
  SetClientSize(764, 459);
  setWindowIcon(WindowIcon());
  Connections();
  opening.Wait();
  // Bound once the widgets have their final font, so that the grids lay out their columns
  // once.
  BindDataControls([this](const QString& name) -> db::DataSource* {
    if (name == QLatin1String("DataSource1")) return DataSource1;
    if (name == QLatin1String("DataSource2")) return DataSource2;
    if (name == QLatin1String("DataSource3")) return DataSource3;
    return nullptr;
  });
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

// The Edit menu's commands act on the table of the page in front; on the INCOME page on none.
db::Table* Tmain::FrontTable() const {
  if (PageControl1->currentWidget() == TabSheet2) return Table1;
  if (PageControl1->currentWidget() == TabSheet1) return Table2;
  return nullptr;
}

void Tmain::Add1Click() {
  if (db::Table* table = FrontTable()) {
    table->Edit();
    table->Post();
    table->Insert();
  }
}

void Tmain::Update1Click() {
  if (db::Table* table = FrontTable()) {
    table->Edit();
    table->Post();
    table->Edit();
  }
}

void Tmain::Delete1Click() {
  if (db::Table* table = FrontTable()) {
    table->Edit();
    table->Delete();
  }
}

void TotalUnpaidExpenses() {
  db::Table* expenses = mainForm->Table1;
  UnpaidTotal = 0;
  expenses->First();
  do {
    // Byte for byte: only "True" is paid; "TRUE", "False" and an empty field are not.
    if (expenses->FieldByName("paid").AsString() != "True") {
      UnpaidTotal =
          core::ToDouble(core::Add(UnpaidTotal, expenses->FieldByName("amount").AsFloat()));
    }
    expenses->Next();
  } while (!expenses->Eof());
  mainForm->exptotal2->SetCaption(Money(UnpaidTotal));
  mainForm->exptotal->SetCaption(Money(UnpaidTotal));
}

void Tmain::Office97Button4Click() { TotalUnpaidExpenses(); }

void Tmain::Office97Button1Click() { TotalUnpaidExpenses(); }

void Tmain::Office97Button3Click() {
  Table2->Last();
  CheckbookBalance = Table2->FieldByName("balance").AsFloat();
  ckbkbal->SetCaption(Money(CheckbookBalance));
}

// The income row is the one the INCOME page shows; box 4 never moves Table3.
void Tmain::Office97Button2Click() {
  const double wage = Table3->FieldByName("wage").AsFloat();
  const double checksleft = Table3->FieldByName("checksleft").AsFloat();
  const double payToCome = core::ToDouble(core::Mul(checksleft, wage));
  pytlstr2->SetCaption(Money(payToCome));
  const double withBalance = core::ToDouble(core::Add(payToCome, CheckbookBalance));
  const double leftOver = core::ToDouble(core::Sub(withBalance, UnpaidTotal));
  leftover->SetCaption(Money(leftOver));
  SaveAllTables();
}

// Fills in the running balance of the row at the cursor from the row before it. Acts only
// when the current column is spelled exactly "Balance".
void Tmain::Total1Click() {
  const db::Field* column = DBGrid1->SelectedField();
  if (column == nullptr || column->FieldName() != "Balance") return;
  Table2->Prior();
  const long double previous = core::CurrencyToDouble(Table2->FieldByName("Balance").AsCurrency());
  Table2->Next();
  const long double payment = core::CurrencyToDouble(Table2->FieldByName("payment").AsCurrency());
  const long double deposit = core::CurrencyToDouble(Table2->FieldByName("deposit").AsCurrency());
  const double balance = core::ToDouble(core::Sub(previous, core::Add(payment, deposit)));
  Table2->Edit();
  Table2->FieldByName("balance").SetAsCurrency(core::CurrencyFromFloat(balance));
}

// Handlers whose work comes with the report, calculator and help commands and the About box.
// Each is already wired.
void Tmain::Print1Click() { expenseform->QuickRep1->Preview(); }
void Tmain::Print2Click() { expenseform->QuickRep1->Print(); }
void Tmain::Calculator1Click() { shell::ExecuteFile("calc", "", "", shell::SW_SHOWNORMAL); }
void Tmain::Help2Click() { shell::ExecuteFile("fernhelp.hlp", "", "", shell::SW_SHOWNORMAL); }
void Tmain::About1Click() { ui::App().CreateForm(aboutform1); }
