// The About box and the other commands that hand their work to the shell, on the real main
// window over table files in a temporary working directory.
#include "aboutbox/about.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "aboutbox/url1.h"
#include "app/Unit1.h"
#include "platform/shell/launcher.h"
#include "platform/shell/maillib.h"
#include "platform/shell/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/message.h"
#include "report/Unit2.h"
#include "tests/support/casename.h"
#include "tests/support/desktop_env.h"
#include "tests/support/mainwindow.h"
#include "tests/support/tablefiles.h"

namespace {

using namespace std::string_literals;

// The link labels look for a command behind .html and then behind .htm, and count a browser as
// found only when both give one. Both extensions therefore name the same file type here. A test
// that wants live links calls this before OpenAbout, because the labels run their check while they
// are being built.
void AddBrowser(shell::MemoryClassesRoot& r) {
  r.SetString(".html", "", "htmlfile");
  r.SetString(".htm", "", "htmlfile");
  r.SetString("htmlfile\\shell\\open\\command", "", "browser \"%1\"");
}

// Waits until `w` is the program's active window. (Qt takes a transient window for active
// while its owner has the focus, so QTest's wait for an active window says nothing here.)
bool WaitUntilActive(QWidget* w) {
  // Keeps processing events until the condition holds; returns false when qWaitFor's default time
  // limit runs out first.
  return QTest::qWaitFor([w] { return QApplication::activeWindow() == w; });
}

// Starts the real main window for each test. OpenAbout runs the menu command and returns the box
// through the global aboutform1; AboutBoxes searches the application's form list, so it also finds
// boxes the global no longer points to. The base class has the same name, so calls to it need the
// testsupport:: qualifier: a plain MainWindowTest::TearDown() would call this class's own version
// again.
class MainWindowTest : public testsupport::MainWindowTest {
 protected:
  void SetUp() override {
    Start({.income = testsupport::IncomeSchema() + "INSERT INTO income VALUES (1000, 2);"});
  }
  void TearDown() override {
    // The base class shuts down first, while the global still has its value. The reset matters
    // because aboutform1 outlives the fixture and OpenAbout reads null as "the command made no
    // box"; a pointer left from the previous test would hide a failed command.
    testsupport::MainWindowTest::TearDown();
    aboutform1 = nullptr;
  }

  // Help > About, and the box it shows once it is the active window.
  Taboutform1* OpenAbout() {
    // The global is read as soon as trigger() returns, so the command has to build the box within
    // that call. Null is a valid result: the registry error tests expect it. A box that never
    // becomes active fails the test but is still returned.
    mainForm->About1->trigger();
    if (aboutform1 == nullptr) return nullptr;
    EXPECT_TRUE(WaitUntilActive(aboutform1));
    return aboutform1;
  }

  // Keeps the order of the application's form list, which the tests compare against the order in
  // which the boxes were opened. Hidden boxes are included.
  std::vector<Taboutform1*> AboutBoxes() const {
    std::vector<Taboutform1*> boxes;
    for (ui::Form* f : ui::App().Forms())
      if (auto* box = dynamic_cast<Taboutform1*>(f)) boxes.push_back(box);
    return boxes;
  }

  // As a member it exists before SetUp starts the main window and until after TearDown, so a
  // message box raised at either end is recorded too. The local variable in AboutBoxes hides it
  // there.
  ui::ScopedMessageRecorder boxes;
};

// Over shell doubles: a registry without a browser unless the test adds one, a mail library
// that loads, and a launcher that records.
class AboutTest : public MainWindowTest {
 protected:
  // The doubles come before the Scoped objects that install them: members are destroyed in reverse
  // order, so each double is uninstalled before it goes away. All of them are in place when SetUp
  // runs, since gtest calls it after the constructor.
  shell::MemoryClassesRoot registry;
  shell::MemoryMailLibrary mail;
  shell::RecordingLauncher launcher;
  shell::ScopedClassesRoot useRegistry{registry};
  shell::ScopedMailLibrary useMail{mail};
  shell::ScopedLauncher useLauncher{launcher};
};

TEST_F(AboutTest, OpensCentredAsTheActiveWindowAndDisablesTheMainWindow) {
  Taboutform1* box = OpenAbout();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(QApplication::activeWindow(), box);
  EXPECT_FALSE(mainForm->isEnabled());
  EXPECT_EQ(ui::App().MainForm(), mainForm) << "the box does not become the main form";

  EXPECT_EQ(box->windowTitle(), "About");
  // Design units go through the box's own Scale, so the expected size is not tied to one screen
  // resolution.
  EXPECT_EQ(box->ClientSize(), QSize(box->Scale(294), box->Scale(193)));
  EXPECT_EQ(box->minimumSize(), box->maximumSize()) << "a single border: not resizable";
  const Qt::WindowFlags flags = box->windowFlags();
  // One of these flags alone would make the result non-zero, so the check demands that all four
  // are absent.
  EXPECT_FALSE(flags & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  const QPoint screenCentre = box->screen()->availableGeometry().center();
  const QPoint boxCentre = box->frameGeometry().center();
  // Two pixels of tolerance absorb the rounding of integer centres: (960, 540) against (959, 541)
  // gives a length of 2 and still passes.
  EXPECT_LE((screenCentre - boxCentre).manhattanLength(), 2);

  EXPECT_EQ(box->Label5->text(), "Ferncastle");
  EXPECT_EQ(box->Label6->text(), "Version 3.0");
  EXPECT_EQ(box->Label1->text(), "Quillmere Software");
  EXPECT_TRUE(box->Label7->text().startsWith("Copyright ©"));
  EXPECT_EQ(box->BitBtn1->text(), "&Close");
  EXPECT_EQ(QApplication::focusWidget(), box->BitBtn1);

  // The links: their addresses, loaded as mail and web link; no tooltips anywhere.
  EXPECT_EQ(box->URL1->Caption(), "support@quillmere.example");
  EXPECT_EQ(box->URL1->GetURL(), "support@quillmere.example");
  EXPECT_EQ(box->URL1->LinkType(), TkyLinkType::mailto);
  EXPECT_EQ(box->URL2->Caption(), "www.quillmere.example");
  EXPECT_EQ(box->URL2->LinkType(), TkyLinkType::http);
  EXPECT_EQ(box->URL1->Hint(), "support@quillmere.example");
  EXPECT_EQ(box->URL2->Hint(), "www.quillmere.example");
  // URL1 is a mailto link, yet the mail library was not loaded: that check belongs to the label's
  // link type writer, and the type here follows from the '@' in the address.
  EXPECT_EQ(mail.loads, 0) << "neither label runs the mail check";
  // The two links do hold hint texts, as checked above, but a label turns its hint into a tooltip
  // only while its ShowHint is on.
  for (QWidget* w : box->findChildren<QWidget*>()) EXPECT_TRUE(w->toolTip().isEmpty());

  // Top to bottom as designed, each label starting where it was placed.
  EXPECT_EQ(box->URL1->pos(), QPoint(box->Scale(72), box->Scale(64)));
  EXPECT_EQ(box->URL2->pos(), QPoint(box->Scale(76), box->Scale(84)));
  // From here on only the order and the right edge are checked, since the labels' extents depend
  // on the font the platform supplies.
  EXPECT_LT(box->Label1->geometry().bottom(), box->URL1->geometry().top());
  EXPECT_LT(box->URL2->geometry().bottom(), box->Label7->geometry().top());
  EXPECT_LE(box->Label7->geometry().right(), box->width());
  EXPECT_EQ(boxes.Count(), 0);
}

// One way of closing the box. A plain function pointer is enough because the lambdas below capture
// nothing and take the box as their argument.
struct CloseCase {
  const char* how;
  void (*close)(Taboutform1*);
};

// gtest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// CloseCase.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.how; }

class AboutCloseTest : public AboutTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(AboutCloseTest, EnablesTheMainWindowAndHidesTheBox) {
  Taboutform1* box = OpenAbout();
  ASSERT_NE(box, nullptr);
  GetParam().close(box);
  // A button's access key presses it a moment later, as a mouse click would.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !box->isVisible(); }, 60000));
  // Closing must undo the disabling. The box stays in the form list and the global keeps pointing
  // at it, so code that reads aboutform1 after the close still meets a live, hidden form.
  EXPECT_TRUE(mainForm->isEnabled());
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(AboutBoxes(), std::vector<Taboutform1*>{box}) << "hidden, not destroyed";
  EXPECT_EQ(aboutform1, box);
}

// Enter and Space go to the focused widget, which is the Close button when the box opens. Alt+C
// goes to the native window instead, so that it passes through Qt's shortcut handling, where the
// button's "&Close" claims it. close() takes the path of a close event, without the button.
INSTANTIATE_TEST_SUITE_P(
    Ways, AboutCloseTest,
    testing::Values(
        CloseCase{"Close button clicked",
                  [](Taboutform1* b) { QTest::mouseClick(b->BitBtn1, Qt::LeftButton); }},
        CloseCase{
            "Enter",
            [](Taboutform1*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
        CloseCase{
            "Space",
            [](Taboutform1*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); }},
        CloseCase{
            "Alt+C",
            [](Taboutform1* b) { QTest::keyClick(b->windowHandle(), Qt::Key_C, Qt::AltModifier); }},
        CloseCase{"close request from the window system", [](Taboutform1* b) { b->close(); }}),
    testsupport::PrintedName());

TEST_F(AboutTest, StaysAboveTheMainWindowItDisables) {
  // The second round opens a new box while the first, closed one still exists, so a leftover box
  // must not upset the window relations of the next.
  for (int round = 0; round < 2; ++round) {
    Taboutform1* box = OpenAbout();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->windowHandle(), nullptr);
    EXPECT_EQ(box->windowHandle()->transientParent(), mainForm->windowHandle())
        << "the window manager raises it with the main window";
    EXPECT_EQ(box->windowType(), Qt::Dialog) << "X11 marks only dialogs as transient";
    EXPECT_EQ(box->parentWidget(), nullptr) << "still the application's, not the window's";
    EXPECT_TRUE(box->isEnabled());
    box->BitBtn1->click();
  }
}

// Qt closes a QDialog on Escape. This box has the dialog window type but must ignore the key and
// keep the main window disabled.
TEST_F(AboutTest, EscapeDoesNothing) {
  Taboutform1* box = OpenAbout();
  ASSERT_NE(box, nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(box->isVisible());
  EXPECT_FALSE(mainForm->isEnabled());
}

TEST_F(AboutTest, EachHelpAboutMakesANewBoxAndKeepsTheClosedOnes) {
  Taboutform1* first = OpenAbout();
  ASSERT_NE(first, nullptr);
  QTest::mouseClick(first->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(mainForm->isEnabled());
  // The main window gets the activation back before the command runs again, so the second box has
  // to take it over; the main window is disabled by that activation, not by the command alone.
  mainForm->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(mainForm));

  Taboutform1* second = OpenAbout();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(aboutform1, second);
  EXPECT_FALSE(first->isVisible());
  EXPECT_TRUE(second->isVisible());
  EXPECT_FALSE(mainForm->isEnabled()) << "activation of the new box disables it again";
  EXPECT_EQ(AboutBoxes(), (std::vector<Taboutform1*>{first, second}));
  QTest::mouseClick(second->BitBtn1, Qt::LeftButton);
  EXPECT_TRUE(mainForm->isEnabled());
}

TEST_F(AboutTest, ComingBackFromAnotherProgramRunsNoSecondActivation) {
  Taboutform1* box = OpenAbout();
  ASSERT_NE(box, nullptr);
  // A plain top-level widget plays the other program's window. It really takes the activation from
  // the box, so returning to the box is a genuine second activation.
  QWidget otherProgram;
  otherProgram.show();
  otherProgram.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&otherProgram));
  mainForm->setEnabled(true);  // so a second FormActivate would show
  box->activateWindow();
  ASSERT_TRUE(WaitUntilActive(box));
  EXPECT_TRUE(mainForm->isEnabled());
}

TEST_F(AboutTest, WithoutABrowserBothLinksArePassiveEvenWithAMailProgram) {
  Taboutform1* box = OpenAbout();
  ASSERT_NE(box, nullptr);
  // The mail library double loads by default, so a mail program exists here. URL1 is passive all
  // the same, because its state comes from the browser check made at construction.
  for (URL* link : {box->URL1, box->URL2}) {
    EXPECT_FALSE(link->font().underline());
    EXPECT_EQ(link->Cursor(), ui::crDefault);
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  }
  EXPECT_TRUE(launcher.requests.empty());
}

TEST_F(AboutTest, WithABrowserAndNoMailProgramBothLinksOpen) {
  AddBrowser(registry);
  mail.loadable = false;
  Taboutform1* box = OpenAbout();
  ASSERT_NE(box, nullptr);
  QTest::mouseClick(box->URL1, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  QTest::mouseClick(box->URL2, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  ASSERT_EQ(launcher.requests.size(), 2u);
  EXPECT_EQ(launcher.requests[0].target, "mailto:support@quillmere.example");
  EXPECT_EQ(launcher.requests[1].target, "http://www.quillmere.example");
}

// One damaged registry value: the key that holds it, the value as type, raw bytes and whether it
// can be read, and the error text the user should see.
struct BadValue {
  const char* what;
  const char* key;
  shell::RegValue value;
  const char* message;
};

void PrintTo(const BadValue& c, std::ostream* os) { *os << c.what; }

class AboutRegistryError : public AboutTest, public testing::WithParamInterface<BadValue> {};

TEST_P(AboutRegistryError, ShowsOnlyTheErrorBoxAndLeavesTheMainWindowUsable) {
  AddBrowser(registry);
  // Replaces one of the good values AddBrowser has just written, so the rest of the lookup chain
  // is intact and the error can come only from this one.
  registry.SetValue(GetParam().key, "", GetParam().value);
  EXPECT_EQ(OpenAbout(), nullptr);
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().icon, ui::MsgIcon::Error);
  EXPECT_EQ(boxes.Last().title, ui::App().Title());
  // The application's error box ends a message with a period, as in "handler failed.", but leaves
  // these alone because they end in an apostrophe.
  EXPECT_EQ(boxes.Last().text, GetParam().message) << "no period after the apostrophe";
  EXPECT_EQ(aboutform1, nullptr);
  EXPECT_TRUE(AboutBoxes().empty());
  // The error arises while the box is being built, so this also looks for a half-built window that
  // was left on the screen.
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->isVisible() && w != mainForm) << w->metaObject()->className();
  EXPECT_TRUE(mainForm->isEnabled());

  // Mended, a later Help > About opens the box.
  AddBrowser(registry);
  ASSERT_NE(OpenAbout(), nullptr);
  EXPECT_FALSE(mainForm->isEnabled());
}

// The s suffix keeps the zero bytes inside the data; as plain character literals these values
// would end at the first one. The last case damages .htm while .html is sound, so it also shows
// that the check goes on to the second extension.
INSTANTIATE_TEST_SUITE_P(Values, AboutRegistryError,
                         testing::Values(BadValue{"extension's value a number",
                                                  ".html",
                                                  {shell::RegType::DWord, "\x02\0\0\0"s, true},
                                                  "Invalid data type for ''"},
                                         BadValue{"command's value raw data",
                                                  "htmlfile\\shell\\open\\command",
                                                  {shell::RegType::Binary, "\x01\x02"s, true},
                                                  "Invalid data type for ''"},
                                         BadValue{"extension's value unreadable",
                                                  ".htm",
                                                  {shell::RegType::Sz, "htmlfile\0"s, false},
                                                  "Failed to get data for ''"}),
                         testsupport::PrintedName());

TEST_F(AboutTest, CalculatorAsksTheShellEveryTime) {
  // The double finds "calc" under this path, and the path is what gets started. Two commands give
  // two requests: nothing remembers that a calculator was started before.
  launcher.programs = {{"calc", "/usr/bin/calc"}};
  mainForm->Calculator1->trigger();
  mainForm->Calculator1->trigger();
  ASSERT_EQ(launcher.requests.size(), 2u);
  EXPECT_EQ(launcher.requests[1].kind, shell::RecordingLauncher::Request::kStart);
  EXPECT_EQ(launcher.requests[1].target, "/usr/bin/calc");
  EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(AboutTest, HelpOpensTheHelpFileOfTheWorkingDirectoryAndIsSilentWithoutIt) {
  mainForm->Help2->trigger();
  EXPECT_TRUE(launcher.requests.empty());
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_TRUE(mainForm->isEnabled());

  // The file appears only now, with the main window already running, so its existence must be
  // looked up when the command runs and not at start-up.
  testsupport::WriteFile(work.Path("fernhelp.hlp"), "help");
  mainForm->Help2->trigger();
  ASSERT_EQ(launcher.requests.size(), 1u);
  EXPECT_EQ(launcher.requests[0].kind, shell::RecordingLauncher::Request::kOpen);
  // Compared as paths, so a doubled separator would not count as a difference.
  EXPECT_EQ(std::filesystem::path(launcher.requests[0].target),
            std::filesystem::path(work.Path("fernhelp.hlp")));
}

// The desktop's own associations and launcher, with a recording xdg-open on PATH.
class AboutOnTheDesktop : public MainWindowTest {
 protected:
  // No shell doubles here: the labels read the desktop's own association files. The member is
  // constructed before SetUp runs, so the main window already starts in this environment.
  testsupport::DesktopEnv desk;
};

TEST_F(AboutOnTheDesktop, RegisteredBrowserMakesBothLinksLiveAndXdgOpenGetsTheAddresses) {
  desk.RegisterBrowser();
  desk.AddRecorder("xdg-open");
  Taboutform1* box = OpenAbout();
  ASSERT_NE(box, nullptr);
  for (URL* link : {box->URL1, box->URL2}) {
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(link->Cursor(), crLinkHand);
    EXPECT_EQ(link->cursor().shape(), Qt::BitmapCursor);
  }
  QTest::mouseClick(box->URL1, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  // The launcher runs xdg-open as a separate process, which may write its log after the click has
  // returned. The second wait asks for two entries, so it cannot be satisfied by the first
  // click's.
  const std::string first = desk.WaitForLog("xdg-open");
  QTest::mouseClick(box->URL2, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  const std::string both = desk.WaitForLog("xdg-open", 2);
  EXPECT_NE(first.find("\nmailto:support@quillmere.example\n--\n"), std::string::npos) << first;
  EXPECT_NE(both.find("\nhttp://www.quillmere.example\n--\n"), std::string::npos) << both;
}

TEST_F(AboutOnTheDesktop, MailProgramAloneLeavesBothLinksPassive) {
  desk.RegisterMail();
  Taboutform1* box = OpenAbout();
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->URL1->font().underline());
  EXPECT_FALSE(box->URL2->font().underline());
  EXPECT_EQ(box->URL1->Cursor(), ui::crDefault);
}

TEST_F(AboutOnTheDesktop, BrokenAssociationsGiveNoHandlerAndNoError) {
  // Three kinds of damage at once: an entry whose desktop file does not exist, one whose Exec line
  // is empty, and a line that is neither a group nor a key. Unlike a damaged registry value, none
  // of them may raise an error; the result is simply no handler.
  desk.Write("config/mimeapps.list",
             "[Default Applications]\ntext/html=missing.desktop;empty.desktop\n\x01\x02[[\n"s);
  desk.Write("data/applications/empty.desktop", "[Desktop Entry]\nExec=\n");
  Taboutform1* box = OpenAbout();
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->URL2->HandlerFound());
  EXPECT_EQ(boxes.Count(), 0);
}

}  // namespace
