// The application object: forms, the message loop, the title and the error boxes.
#include "platform/ui/application.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/form.h"
#include "platform/ui/message.h"
#include "tests/support/casename.h"
#include "tests/support/modal.h"
#include "tests/support/qtprint.h"
#include "tests/support/tablefiles.h"

namespace {

// Tests the application object and its forms, using real Qt windows and a real table file.
// Parameterised cases cover the title and the error-box text; the tests after them cover error
// handling, message boxes and start-up errors. ScopedMessageRecorder takes the place of boxes on
// the screen where a test only needs their content. The form tests share ui::App() and the globals
// probe, second, failNext and events, which ProbeForm reads or writes, so FormTest's TearDown has
// to put them back for the next test.
struct TitleCase {
  const char* file;
  const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << '"' << c.file << '"'; }

class TitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(TitleTest, FileNameUpToFirstPeriodCapitalised) {
  EXPECT_EQ(ui::Application::TitleFromFileName(GetParam().file), GetParam().title);
}

// Only the part before the first period counts, and all but its first letter is lowered:
// "my.prog.bin" gives "My", "test_UI" gives "Test_ui".
INSTANTIATE_TEST_SUITE_P(Names, TitleTest,
                         testing::Values(TitleCase{"fernbook", "Fernbook"},
                                         TitleCase{"fernbook.exe", "Fernbook"},
                                         TitleCase{"FERNBOOK.EXE", "Fernbook"},
                                         TitleCase{"my.prog.bin", "My"},
                                         TitleCase{"test_UI", "Test_ui"}, TitleCase{"", ""}),
                         testsupport::PrintedName());

// A loop stopped halfway keeps its read of the table file open between two moves, which
// blocks another program's write; once the program waits for events, the file is free.
TEST(Application, WaitingForEventsEndsALoopsOpenRead) {
  // Makes the temporary folder the current directory, which is how the bare name "expenses" below
  // finds the file. It is declared before the table so that the table is destroyed first.
  testsupport::WorkDir work;
  const std::string file = work.Path("expenses.DB");
  testsupport::Exec(
      file,
      "CREATE TABLE expenses (Item ALPHA(30), Amount CURRENCY, Paid LOGICAL);"
      "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 5000) "
      "INSERT INTO expenses SELECT 'Bill ' || i, i, i % 2 FROM s;");
  db::Table table("Table1");
  table.SetTableName("expenses");
  table.Open();
  // Stops at row 3001 of 5000, so the query still has rows to give and its read stays open.
  for (int i = 0; i < 3000; ++i) {
    table.FieldByName("amount").AsFloat();
    table.Next();
  }
  // A second connection with no busy timeout, so a lock shows at once as SQLITE_BUSY.
  auto otherWrites = [&] {
    sqlite3* other = nullptr;
    sqlite3_open(file.c_str(), &other);
    const int rc = sqlite3_exec(other, "UPDATE expenses SET Amount = 7 WHERE rowid = 1", nullptr,
                                nullptr, nullptr);
    sqlite3_close(other);
    return rc;
  };
  ASSERT_EQ(otherWrites(), SQLITE_BUSY);  // the loop's read is open
  // The loop waits for events once; the program's own hook runs before this one.
  QEventLoop loop;
  // aboutToBlock comes just before the dispatcher sleeps, so exec returns after the first wait.
  // Slots run in the order they were connected, which is why this one comes last.
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   &loop, &QEventLoop::quit);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a cap
  loop.exec();
  EXPECT_EQ(otherWrites(), SQLITE_OK);
  // The position survives the released read: 3000 moves from row 1 lead to row 3001.
  EXPECT_EQ(table.FieldByName("item").AsString(), "Bill 3001");
  table.First();
  EXPECT_EQ(table.FieldByName("amount").AsFloat(), 7.0);
}

TEST(Application, TitleComesFromTheProgramFile) { EXPECT_EQ(ui::App().Title(), "Test_ui"); }

struct PeriodCase {
  const char* message;
  const char* shown;
};

void PrintTo(const PeriodCase& c, std::ostream* os) { *os << '"' << c.message << '"'; }

class PeriodTest : public testing::TestWithParam<PeriodCase> {};

TEST_P(PeriodTest, PeriodOnlyAfterACharacterSortingAfterThePoint) {
  EXPECT_EQ(ui::Application::ErrorBoxText(GetParam().message), GetParam().shown);
}

// A period is added when the last character sorts above '.' (0x2E). The quote (0x27), ')' (0x29)
// and '-' (0x2D) sort below it and the point itself is not above it, while '5' (0x35) and the
// accented letter are.
INSTANTIATE_TEST_SUITE_P(
    Messages, PeriodTest,
    testing::Values(PeriodCase{"Table1: Field 'paid' not found", "Table1: Field 'paid' not found."},
                    PeriodCase{"Invalid data type for ''", "Invalid data type for ''"},
                    PeriodCase{"Record locked by another user.", "Record locked by another user."},
                    PeriodCase{"Value (x)", "Value (x)"}, PeriodCase{"count 5", "count 5."},
                    PeriodCase{"ends in a dash -", "ends in a dash -"}, PeriodCase{"", ""},
                    PeriodCase{"caf\xc3\xa9", "caf\xc3\xa9."}),
    testsupport::PrintedName());

TEST(Application, DefaultHandlerShowsTheErrorBox) {
  ui::ScopedMessageRecorder boxes;
  ui::App().HandleException(core::EConvertError("'abc' is not a valid floating point value"));
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().icon, ui::MsgIcon::Error);
  EXPECT_EQ(boxes.Last().title, "Test_ui");
  EXPECT_EQ(boxes.Last().text, "'abc' is not a valid floating point value.");
}

TEST(Application, GuardedAndConnectHandErrorsToTheHandler) {
  ui::ScopedMessageRecorder boxes;
  EXPECT_FALSE(ui::Guarded([] { throw std::runtime_error("first"); }));
  EXPECT_TRUE(ui::Guarded([] {}));

  QAction action(nullptr);
  int after = 0;
  // Qt does not support exceptions leaving a slot, so ui::Connect has to stop this one; the plain
  // connection after it shows that later slots still run.
  ui::Connect(&action, &QAction::triggered, &action, [] { throw core::EInvalidOp(); });
  QObject::connect(&action, &QAction::triggered, [&] { ++after; });
  action.trigger();  // the exception does not leave the signal
  EXPECT_EQ(after, 1);
  ASSERT_EQ(boxes.Count(), 2);
  EXPECT_EQ(boxes.Messages()[0].text, "first.");
  EXPECT_EQ(boxes.Messages()[1].text, "Invalid floating point operation.");
}

TEST(Application, RecordersNestAndAnswer) {
  ui::ScopedMessageRecorder outer(ui::MsgButton::Ok);
  {
    // The innermost recorder gives the answer and keeps the box to itself; once it is gone the
    // outer one takes over, so the outer count is 1 and not 2.
    ui::ScopedMessageRecorder inner(ui::MsgButton::Cancel);
    EXPECT_EQ(
        ui::ShowMessage(ui::MsgIcon::Question, "t", "q", ui::MsgButton::Ok | ui::MsgButton::Cancel),
        ui::MsgButton::Cancel);
    EXPECT_EQ(inner.Count(), 1);
  }
  EXPECT_EQ(ui::ShowMessage(ui::MsgIcon::Information, "t", "i"), ui::MsgButton::Ok);
  EXPECT_EQ(outer.Count(), 1);
}

TEST(Application, UnattendedBoxesShowNothingAndChangeNothing) {
  // The variable belongs to the whole process, so it is unset at the end; EXPECT rather than
  // ASSERT lets a failed check still reach that line.
  setenv("FERN_UNATTENDED", "1", 1);
  // The answer is Cancel where it is offered, so an unattended run confirms no deletion.
  EXPECT_EQ(ui::ShowMessage(ui::MsgIcon::Question, "Confirm", "Delete record?",
                            ui::MsgButton::Ok | ui::MsgButton::Cancel),
            ui::MsgButton::Cancel);
  EXPECT_EQ(ui::ShowMessage(ui::MsgIcon::Error, "t", "e"), ui::MsgButton::Ok);
  unsetenv("FERN_UNATTENDED");
}

TEST(Application, StartupErrorTextNamesClassModuleAndAddress) {
  const void* address = reinterpret_cast<const void*>(quintptr{0x1d2e3});
  // The address is padded to 16 upper-case hex digits: 0x1d2e3 becomes 000000000001D2E3.
  EXPECT_EQ(ui::StartupErrorText(core::EConvertError("Table does not exist"), "fernbook", address),
            "Exception EConvertError in module fernbook at 000000000001D2E3.\n"
            "Table does not exist.");
  // A standard exception is named plain "Exception". The period rule differs from ErrorBoxText:
  // one is added after a quote too, but "done." gets no second one.
  EXPECT_EQ(ui::StartupErrorText(std::runtime_error("for ''"), "fernbook", address),
            "Exception Exception in module fernbook at 000000000001D2E3.\nfor ''.");
  EXPECT_EQ(ui::StartupErrorText(std::runtime_error("done."), "fernbook", address),
            "Exception Exception in module fernbook at 000000000001D2E3.\ndone.");
}

// ---- CreateForm, forms, Close, OnActivate ----

std::vector<std::string> events;

struct ProbeForm;
ProbeForm* probe = nullptr;
ProbeForm* second = nullptr;
// Makes ProbeForm's constructor throw until it is set back to false.
bool failNext = false;

struct ProbeForm : ui::Form {
  ProbeForm() {
    // True only when CreateForm stored the new object's address in the caller's variable before
    // the constructor ran.
    seenVariable = (probe == this) || (second == this);
    if (failNext) throw core::Exception("cannot build");
    SetClientSize(200, 100);
  }
  // The name is still there because QObject, the base class holding it, is destroyed later. The
  // entries show the order of destruction.
  ~ProbeForm() override { events.push_back(objectName().toStdString()); }
  bool seenVariable = false;
};

class FormTest : public testing::Test {
 protected:
  // The order matters: destroying the forms adds their names to events, so events is cleared last.
  void TearDown() override {
    ui::App().DestroyForms();
    probe = second = nullptr;
    failNext = false;
    events.clear();
  }
};

TEST_F(FormTest, CreateFormSetsTheVariableFirstAndTheFirstFormIsMain) {
  ui::App().CreateForm(probe);
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(probe->seenVariable);
  ui::App().CreateForm(second);
  EXPECT_TRUE(second->seenVariable);
  EXPECT_EQ(ui::App().MainForm(), probe);
  probe->setObjectName("first");
  second->setObjectName("second");
  ui::App().DestroyForms();  // newest first
  EXPECT_EQ(events, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(ui::App().MainForm(), nullptr);
}

TEST_F(FormTest, CreateFormThatFailsClearsTheVariableAndPassesTheError) {
  failNext = true;
  // A made-up non-null value, never dereferenced, so that the nullptr afterwards can only come
  // from CreateForm.
  probe = reinterpret_cast<ProbeForm*>(quintptr{0x10});
  EXPECT_THROW(ui::App().CreateForm(probe), core::Exception);
  EXPECT_EQ(probe, nullptr);
  EXPECT_TRUE(ui::App().Forms().empty());
  EXPECT_EQ(ui::App().MainForm(), nullptr);
}

TEST_F(FormTest, ClosingTheMainFormTerminatesAndClosesNothing) {
  ui::App().CreateForm(probe);
  ui::App().CreateForm(second);
  probe->show();
  second->show();
  int closes = 0;
  // Hide is the action a handler is offered at first, also for the main form, whose close then
  // ends in Terminate and leaves the window visible.
  probe->OnClose = [&](ui::CloseAction& action) {
    EXPECT_EQ(action, ui::CloseAction::Hide);
    ++closes;
  };
  second->close();  // a form that is not the main form hides
  EXPECT_FALSE(second->isVisible());
  EXPECT_FALSE(ui::App().Terminated());
  probe->close();  // the close box: through Close, OnClose, then Terminate
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(ui::App().Terminated());
  EXPECT_TRUE(probe->isVisible());
}

TEST_F(FormTest, AnErrorInOnCloseStopsTheCloseAndIsShown) {
  ui::ScopedMessageRecorder boxes;
  ui::App().CreateForm(probe);
  probe->show();
  // An exception here comes before Terminate, so the form stays open and the program goes on.
  probe->OnClose = [](ui::CloseAction&) {
    throw core::Exception("Field 'Item' must have a value");
  };
  probe->close();
  EXPECT_FALSE(ui::App().Terminated());
  EXPECT_TRUE(probe->isVisible());
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().text, "Field 'Item' must have a value.");
  probe->OnClose = nullptr;  // a later close tries again
  probe->close();
  EXPECT_TRUE(ui::App().Terminated());
}

TEST_F(FormTest, RunReturnsAfterTerminateFromAHandler) {
  ui::App().CreateForm(probe);
  // A zero timer fires when the event loop first handles events; a direct Terminate would come
  // before Run had started.
  QTimer::singleShot(0, [] { ui::App().Terminate(); });
  ui::App().Run();
  EXPECT_TRUE(probe->isVisible());
  EXPECT_TRUE(ui::App().Terminated());
}

TEST_F(FormTest, SingleBorderWithoutMaximiseIsFixedSize) {
  ui::App().CreateForm(probe);
  probe->SetBorderStyle(ui::BorderStyle::Single);
  probe->SetBorderIcons(ui::biSystemMenu | ui::biMinimize);
  probe->SetClientSize(300, 120);
  const Qt::WindowFlags flags = probe->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_EQ(probe->minimumSize(), QSize(300, 120));
  EXPECT_EQ(probe->maximumSize(), QSize(300, 120));
  probe->SetBorderIcons(0);
  EXPECT_FALSE(probe->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(FormTest, ScreenCenterPlacesTheWindowInTheMiddle) {
  ui::App().CreateForm(probe);
  probe->SetPosition(ui::FormPosition::ScreenCenter);
  probe->show();
  // The frame around the window is known only once the window system has shown it, and the
  // tolerance of 2 leaves room for rounding when centres are halved.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(probe));
  const QRect screen = probe->screen()->availableGeometry();
  EXPECT_LE(std::abs(probe->frameGeometry().center().x() - screen.center().x()), 2);
  EXPECT_LE(std::abs(probe->frameGeometry().center().y() - screen.center().y()), 2);
}

// A definition's font in points becomes the design's pixels as it is set, when asked before
// the widgets are made: they start with the font ApplyDesignMetrics gives, which then changes
// nothing; without asking, the font comes at ApplyDesignMetrics, as it always did.
class FontChanges : public QObject {
 public:
  int count = 0;

 protected:
  // Returning false lets the event go on to the widget; the filter only counts.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FontChange) ++count;
    return false;
  }
};

TEST_F(FormTest, DesignFontTakenInPixelsAsItIsSet) {
  QFont design(QStringLiteral("MS Sans Serif"));
  design.setPointSize(8);
  ui::Form plain, early;
  early.TakeDesignFontInPixels();
  // Set before the edits exist, so each edit takes its form's font at creation and a later change
  // reaches it as a FontChange event.
  for (ui::Form* form : {&plain, &early}) form->setFont(design);
  auto* plainEdit = new QLineEdit(&plain);
  auto* earlyEdit = new QLineEdit(&early);
  EXPECT_EQ(plainEdit->font().pointSize(), 8);
  // pixelSize is -1 for a font set in points, so a positive value shows the conversion.
  EXPECT_GT(earlyEdit->font().pixelSize(), 0) << "the widget starts with the pixel font";

  FontChanges plainChanges, earlyChanges;
  // Installed after the edits are made, to count only what ApplyDesignMetrics causes: one change
  // for plain, none for early.
  plainEdit->installEventFilter(&plainChanges);
  earlyEdit->installEventFilter(&earlyChanges);
  plain.ApplyDesignMetrics();
  early.ApplyDesignMetrics();
  EXPECT_EQ(plainChanges.count, 1);
  EXPECT_EQ(earlyChanges.count, 0) << "ApplyDesignMetrics finds the font already final";
  EXPECT_EQ(early.font(), plain.font());
  EXPECT_EQ(earlyEdit->font(), plainEdit->font());
  EXPECT_EQ(early.font().pixelSize(), plain.font().pixelSize());

  // Only the one font is turned into pixels; later ones stay as they are set.
  QFont later = design;
  later.setPointSize(10);
  early.setFont(later);
  // A font turned into pixels would report a pointSize of -1 here.
  EXPECT_EQ(early.font().pointSize(), 10);
}

// A real box, answered by the test: it stays above the window the user worked in, also when
// the program is not in front.
TEST_F(FormTest, MessageBoxesStayAboveTheirWindow) {
  ui::App().CreateForm(probe);
  probe->show();
  probe->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(probe));
  // Arranged before the box opens, since ShowMessage returns only once the box has been answered.
  auto seen = testsupport::CloseNextModal();
  ui::ShowMessage(ui::MsgIcon::Error, "Title", "In front");
  ASSERT_TRUE(seen->seen);
  EXPECT_EQ(seen->transientParent, probe->windowHandle());
  EXPECT_EQ(seen->modality, Qt::ApplicationModal);

  // Another program in front: a window that is none of the program's widgets.
  QWindow outside;
  outside.resize(50, 50);
  outside.show();
  outside.requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&outside));
  // Qt counts only widgets here, so null shows that no form is active, as after a switch to
  // another program.
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  seen = testsupport::CloseNextModal();
  ui::ShowMessage(ui::MsgIcon::Error, "Title", "Behind");
  ASSERT_TRUE(seen->seen);
  EXPECT_EQ(seen->transientParent, probe->windowHandle());
}

TEST_F(FormTest, OnActivateRunsWhenFocusComesFromAnotherForm) {
  ui::App().CreateForm(probe);
  ui::App().CreateForm(second);
  int first = 0, other = 0;
  probe->OnActivate = [&] { ++first; };
  second->OnActivate = [&] { ++other; };
  auto activate = [](QWidget* w) {
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
  };
  ASSERT_TRUE(activate(probe));
  ASSERT_TRUE(activate(second));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(other, 1);
  // Another window that is no form of ours (another program, a message box) and back.
  QWidget outside;
  outside.resize(50, 50);
  ASSERT_TRUE(activate(&outside));
  ASSERT_TRUE(activate(second));
  // second was the last active form, so coming back to it from outside does not count; probe below
  // does, because the form before it was second.
  EXPECT_EQ(other, 1);
  ASSERT_TRUE(activate(probe));
  EXPECT_EQ(first, 2);
}

TEST_F(FormTest, ProgramMainGivesExitCodesAndTheLastResortBox) {
  ui::ScopedMessageRecorder boxes;
  char name[] = "fernbook";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(ui::ProgramMain(1, argv, [] { ui::App().CreateForm(probe); }), 0);
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_TRUE(ui::App().Forms().empty());  // destroyed at the end

  failNext = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ui::ProgramMain(1, argv, [] { ui::App().CreateForm(probe); }), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().title, "Application Error");
  EXPECT_EQ(boxes.Last().icon, ui::MsgIcon::Error);
  // The module is the test binary's name and not argv[0]; the address between the two checks
  // varies, so it is not compared.
  EXPECT_TRUE(boxes.Last().text.startsWith("Exception Exception in module test_ui at "));
  EXPECT_TRUE(boxes.Last().text.endsWith(".\ncannot build."));
  EXPECT_NE(err.find("Application Error"), std::string::npos);
  EXPECT_NE(err.find("cannot build."), std::string::npos);
}

}  // namespace
