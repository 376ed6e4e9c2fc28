// The hyperlink label: its writers and their order, its look, clicks, and GetOpenCommand.
#include "aboutbox/url1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <ostream>
#include <stdexcept>

#include "platform/shell/launcher.h"
#include "platform/shell/maillib.h"
#include "platform/shell/registry.h"
#include "platform/ui/message.h"
#include "tests/support/casename.h"

namespace {

using shell::MemoryClassesRoot;
using shell::RegType;
using shell::RegValue;
using namespace std::string_literals;

// A web browser as the registry knows it: both extensions name a file type with a command.
void AddBrowser(MemoryClassesRoot& r) {
  // A later write to the same key and value replaces the earlier one, so a test can call this
  // first and then damage a single link of the chain.
  r.SetString(".html", "", "htmlfile");
  r.SetString(".htm", "", "htmlfile");
  r.SetString("htmlfile\\shell\\open\\command", "", "browser \"%1\"");
}

// The shell doubles every label test runs over: an empty registry, a mail library that
// loads, and a launcher that records what would have been opened.
class LabelTest : public testing::Test {
 protected:
  // The targets in the order they were opened. It also fails the test if a request was not of the
  // opening kind, so a label that started a program instead would be noticed.
  std::vector<std::string> Opened() const {
    std::vector<std::string> targets;
    for (const auto& r : launcher.requests) {
      EXPECT_EQ(r.kind, shell::RecordingLauncher::Request::kOpen);
      targets.push_back(r.target);
    }
    return targets;
  }

  // Each double is declared before the Scoped object that installs it and so outlives it. A label
  // runs its browser check in its constructor, so a test fills the registry before it creates the
  // label.
  MemoryClassesRoot registry;
  shell::MemoryMailLibrary mail;
  shell::RecordingLauncher launcher;
  shell::ScopedClassesRoot useRegistry{registry};
  shell::ScopedMailLibrary useMail{mail};
  shell::ScopedLauncher useLauncher{launcher};
};

// ---- GetOpenCommand and the handler check over registry contents ----

struct RegistryCase {
  // One registry content and what the lookup makes of it. The table covers both the function
  // GetOpenCommand, called for .html alone, and a new label's check, which needs .html and .htm.
  const char* what;
  void (*fill)(MemoryClassesRoot&);
  const char* command;  // GetOpenCommand(".html"), unless it raises
  const char* error;    // the message it raises, or null
  bool found;           // an http label's FHandlerFound (false for an error: unchanged)
  bool htmAsked;        // whether ".htm" was looked up at all
};

void PrintTo(const RegistryCase& c, std::ostream* os) { *os << c.what; }

class OpenCommandTest : public LabelTest, public testing::WithParamInterface<RegistryCase> {};

TEST_P(OpenCommandTest, GetOpenCommandAndTheWebBrowserCheck) {
  const RegistryCase& c = GetParam();
  c.fill(registry);
  if (c.error) {
    try {
      // A missing exception would otherwise pass unnoticed, hence the failure right after the
      // call.
      GetOpenCommand(".html");
      ADD_FAILURE() << "no error raised";
    } catch (const shell::ERegistryException& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
    // The label's constructor runs the same lookup and lets the error through, so no label comes
    // into being and there is no flag to check.
    EXPECT_THROW(URL label, shell::ERegistryException);
    return;
  }
  EXPECT_EQ(GetOpenCommand(".html"), c.command);
  // GetOpenCommand has opened keys as well. Clearing the record leaves the opens made by the
  // label's constructor, so the count for .htm tells whether the check went on after .html.
  registry.opens.clear();
  URL label;
  EXPECT_EQ(label.HandlerFound(), c.found);
  EXPECT_EQ(registry.opens.count(".htm") > 0, c.htmAsked);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, OpenCommandTest,
    testing::Values(
        RegistryCase{"both extensions name a file type with a command", &AddBrowser,
                     "browser \"%1\"", nullptr, true, true},
        RegistryCase{".html registered, .htm not at all",
                     [](MemoryClassesRoot& r) {
                       // The lookup goes from the extension's default value to that file type's
                       // command: ".html" gives "htmlfile", and "htmlfile\shell\open\command"
                       // gives "b %1". The same steps for .htm find nothing, so the command exists
                       // but no browser is found.
                       r.SetString(".html", "", "htmlfile");
                       r.SetString("htmlfile\\shell\\open\\command", "", "b %1");
                     },
                     "b %1", nullptr, false, true},
        RegistryCase{".html not registered: .htm never looked up",
                     [](MemoryClassesRoot& r) {
                       // The first extension already fails, which settles the answer; .htm would
                       // have led to a command but is not asked.
                       r.SetString(".htm", "", "htmlfile");
                       r.SetString("htmlfile\\shell\\open\\command", "", "b %1");
                     },
                     "", nullptr, false, false},
        RegistryCase{"extension keys without a default value, commands of their own",
                     [](MemoryClassesRoot& r) {
                       // Without a file type, the extension's own key takes its place, so the
                       // command is read from ".html\shell\open\command". The two commands differ,
                       // which the check does not mind: it needs one for each extension, not the
                       // same one.
                       r.SetString(".html\\shell\\open\\command", "", "own-html %1");
                       r.SetString(".htm\\shell\\open\\command", "", "own-htm %1");
                     },
                     "own-html %1", nullptr, true, true},
        RegistryCase{"empty default value counts as none",
                     [](MemoryClassesRoot& r) {
                       r.SetString(".html", "", "");
                       r.SetString(".html\\shell\\open\\command", "", "own %1");
                       r.SetString(".htm", "", "htmlfile");
                       r.SetString("htmlfile\\shell\\open\\command", "", "b %1");
                     },
                     "own %1", nullptr, true, true},
        RegistryCase{"file type without a command key: no fallback to the extension's",
                     [](MemoryClassesRoot& r) {
                       AddBrowser(r);
                       // A file type that is named but has no command ends the lookup. The
                       // extension's own command below must not be used, since that fallback
                       // belongs to extensions without a file type.
                       r.SetString(".html", "", "nocommand");
                       r.AddKey("nocommand\\shell\\open");
                       r.SetString(".html\\shell\\open\\command", "", "own %1");
                     },
                     "", nullptr, false, false},
        RegistryCase{"command value is empty text",
                     [](MemoryClassesRoot& r) {
                       AddBrowser(r);
                       r.SetString("htmlfile\\shell\\open\\command", "", "");
                     },
                     "", nullptr, false, false},
        RegistryCase{"command value has size 0",
                     [](MemoryClassesRoot& r) {
                       AddBrowser(r);
                       r.SetValue("htmlfile\\shell\\open\\command", "", {RegType::Sz, "", true});
                     },
                     "", nullptr, false, false},
        RegistryCase{"command of another value name only",
                     [](MemoryClassesRoot& r) {
                       r.SetString(".html", "", "htmlfile");
                       r.SetString(".htm", "", "htmlfile");
                       // The command has to be the key's default value; one stored under the name
                       // "Command" is not seen.
                       r.SetString("htmlfile\\shell\\open\\command", "Command", "b %1");
                     },
                     "", nullptr, false, false},
        RegistryCase{"command of type REG_EXPAND_SZ, unexpanded",
                     [](MemoryClassesRoot& r) {
                       AddBrowser(r);
                       // The stored bytes include the closing zero, which must not appear in the
                       // result. The variable in percent signs stays as written.
                       r.SetValue("htmlfile\\shell\\open\\command", "",
                                  {RegType::ExpandSz, "%ProgramFiles%\\b.exe %1\0"s, true});
                     },
                     "%ProgramFiles%\\b.exe %1", nullptr, true, true},
        RegistryCase{"key refused for want of write access",
                     [](MemoryClassesRoot& r) {
                       AddBrowser(r);
                       // The command value itself is still there. The lookup asks for write access
                       // too, and a refusal counts like a missing key: no command, and no error.
                       r.AddKey("htmlfile\\shell\\open\\command", shell::KeyAccess::Read);
                     },
                     "", nullptr, false, false},
        RegistryCase{"extension key refused for want of write access",
                     [](MemoryClassesRoot& r) {
                       AddBrowser(r);
                       r.AddKey(".html", shell::KeyAccess::Read);
                     },
                     "", nullptr, false, false},
        RegistryCase{"extension's default value is a number",
                     [](MemoryClassesRoot& r) {
                       AddBrowser(r);
                       // A value of the wrong type is an error, unlike a missing one.
                       // GetOpenCommand raises it, and a new label passes it on.
                       r.SetValue(".html", "", {RegType::DWord, "\x01\0\0\0"s, true});
                     },
                     nullptr, "Invalid data type for ''", false, false},
        RegistryCase{"command's default value is raw data",
                     [](MemoryClassesRoot& r) {
                       AddBrowser(r);
                       r.SetValue("htmlfile\\shell\\open\\command", "",
                                  {RegType::Binary, "\x10\x20"s, true});
                     },
                     nullptr, "Invalid data type for ''", false, false},
        RegistryCase{"extension's default value cannot be read",
                     [](MemoryClassesRoot& r) {
                       AddBrowser(r);
                       r.SetValue(".html", "", {RegType::Sz, "htmlfile\0"s, false});
                     },
                     nullptr, "Failed to get data for ''", false, false}),
    testsupport::PrintedName());

TEST_F(LabelTest, RegistryErrorInTheLinkTypeWriterKeepsTheFlag) {
  URL label;  // no browser: found false
  // Writing an address with '@' changes the type to mailto without running a check. A direct write
  // of mailto would now be a write of the present value and do nothing, so the test goes through
  // http first; only then does the second write load the mail library and set the flag.
  label.SetURL("someone@example.com");
  ASSERT_EQ(label.LinkType(), TkyLinkType::mailto);
  label.SetLinkType(TkyLinkType::http);
  ASSERT_FALSE(label.HandlerFound());
  label.SetLinkType(TkyLinkType::mailto);
  EXPECT_TRUE(label.HandlerFound()) << "the mail library loads";

  // The flag is true at this point, so a failed check that cleared it could be told from one that
  // left it alone. The type is stored before the check runs, which is why it has changed although
  // the writer raised.
  registry.SetValue(".html", "", {RegType::DWord, "\0\0\0\0"s, true});
  EXPECT_THROW(label.SetLinkType(TkyLinkType::http), shell::ERegistryException);
  EXPECT_EQ(label.LinkType(), TkyLinkType::http) << "already stored";
  EXPECT_TRUE(label.HandlerFound()) << "unchanged by the failed check";
  EXPECT_EQ(label.LinkText(), "someone@example.com");
}

TEST_F(LabelTest, ConstructionErrorLeavesNoLabelOnTheOwner) {
  registry.SetValue(".html", "", {RegType::Binary, "\x01"s, true});
  QWidget owner;
  // The label is already a child of the owner when its constructor raises. C++ then destroys the
  // finished base classes, and QObject's destructor takes the child off the owner's list.
  EXPECT_THROW(new URL(&owner), shell::ERegistryException);
  EXPECT_TRUE(owner.findChildren<URL*>().isEmpty());
}

// ---- The mail-library check ----

struct MailCase {
  bool loadable;
  shell::HMODULE handle;
  bool found;
};

void PrintTo(const MailCase& c, std::ostream* os) {
  *os << (c.loadable ? "loads, handle " : "does not load, handle ") << c.handle;
}

class MailCheckTest : public LabelTest, public testing::WithParamInterface<MailCase> {};

TEST_P(MailCheckTest, FoundOnlyForAHandleAbove32AndNothingHeldAfterwards) {
  // With a browser the flag starts out true, so a failed mail check has to turn it to false and
  // cannot pass by leaving it alone.
  AddBrowser(registry);
  mail.loadable = GetParam().loadable;
  mail.handle = GetParam().handle;
  URL label;
  ASSERT_TRUE(label.HandlerFound());
  EXPECT_EQ(mail.loads, 0) << "a new label checks for a browser";
  label.SetLinkType(TkyLinkType::mailto);
  EXPECT_EQ(label.HandlerFound(), GetParam().found);
  // The library is released only when the handle counts as found. Handle 33 gives found, one free
  // and none held; handle 32 loads but gives not found, no free and one held; a library that does
  // not load gives zero for both.
  EXPECT_EQ(mail.frees, GetParam().found ? 1 : 0);
  EXPECT_EQ(mail.held, GetParam().loadable && !GetParam().found ? 1 : 0);
}

// 33 and 32 sit on either side of the limit. The last case has a good handle but does not load, so
// the handle alone is not enough.
INSTANTIATE_TEST_SUITE_P(Libraries, MailCheckTest,
                         testing::Values(MailCase{true, 0x7ff10000, true}, MailCase{true, 33, true},
                                         MailCase{true, 32, false},
                                         MailCase{false, 0x7ff10000, false}),
                         testsupport::PrintedName());

TEST_F(LabelTest, LinkTypeWrittenWithItsOwnValueRunsNoCheck) {
  URL label;
  label.SetLinkType(TkyLinkType::mailto);
  EXPECT_EQ(mail.loads, 1);
  // The constructor's browser check has looked up .html already; clearing the record makes the
  // counts below start at zero. With an empty registry each check opens .html once and stops
  // there.
  registry.opens.clear();
  label.SetLinkType(TkyLinkType::mailto);
  EXPECT_EQ(mail.loads, 1);
  label.SetLinkType(TkyLinkType::http);
  EXPECT_EQ(registry.opens[".html"], 1);
  label.SetLinkType(TkyLinkType::http);
  EXPECT_EQ(registry.opens[".html"], 1);
}

// ---- The text side: sequences of writes and the state after each ----

struct State {
  QString url;
  TkyLinkType type;
  QString caption;
  QString linkText;
  QString hint;
};

// One write and the complete state expected after it, including the parts the write should leave
// alone.
struct Step {
  const char* what;
  std::function<void(URL&)> write;
  State after;
};

struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

class WriteSequence : public LabelTest, public testing::WithParamInterface<Sequence> {};

// All steps run on one label, so each expected state builds on the writes before it and a step
// cannot be moved on its own.
TEST_P(WriteSequence, StateAfterEachWrite) {
  URL label;
  // The hint is empty although URLAsHint starts out true: it is filled when the link text is
  // composed anew, which has not happened yet.
  const State fresh{"www.example.com", TkyLinkType::http, "www.example.com", "www.example.com", ""};
  // This step goes in front of every sequence to prove the common starting point. The sequence
  // with no steps of its own therefore still checks something.
  std::vector<Step> steps{{"new label", [](URL&) {}, fresh}};
  steps.insert(steps.end(), GetParam().steps.begin(), GetParam().steps.end());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.write(label);
    EXPECT_EQ(label.GetURL(), step.after.url);
    EXPECT_EQ(label.LinkType(), step.after.type);
    EXPECT_EQ(label.Caption(), step.after.caption);
    EXPECT_EQ(label.LinkText(), step.after.linkText);
    EXPECT_EQ(label.Hint(), step.after.hint);
  }
}

constexpr TkyLinkType http = TkyLinkType::http;
constexpr TkyLinkType mailto = TkyLinkType::mailto;

auto Url(const char* v) {
  return [v](URL& l) { l.SetURL(v); };
}
// A write composes the link text anew even when the value is the same, and carries it on to the
// caption and the hint. The table uses that to trigger a recomposition without changing anything
// else.
auto Prefix(bool on) {
  return [on](URL& l) { l.SetShowPrefix(on); };
}
auto Type(TkyLinkType t) {
  return [t](URL& l) { l.SetLinkType(t); };
}
// From the first write on, the caption no longer follows the address. This holds for an empty
// caption and for the text already shown.
auto Caption(const char* c) {
  return [c](URL& l) { l.SetCaption(c); };
}
// Acts on a change only: turning it on copies the link text into the hint, turning it off empties
// the hint, and writing the present value does nothing.
auto AsHint(bool on) {
  return [on](URL& l) { l.SetURLAsHint(on); };
}
// A hint written directly lasts until the next recomposition, which replaces it with the link text
// while URLAsHint is on and empties it while it is off.
auto Hint(const char* h) {
  return [h](URL& l) { l.SetHint(h); };
}

INSTANTIATE_TEST_SUITE_P(
    Writers, WriteSequence,
    testing::Values(
        Sequence{"new label", {}},
        Sequence{"recognised prefixes in any case are cut",
                 {{"capital HTTP://",
                   Url("HTTP://Example.COM/Path"),
                   {"Example.COM/Path", http, "Example.COM/Path", "Example.COM/Path",
                    "Example.COM/Path"}},
                  {"mailto: alone", Url("mailto:"), {"", http, "", "", ""}},
                  {"prefix shown", Prefix(true), {"", http, "http://", "http://", "http://"}},
                  {"MailTo: address",
                   Url("MailTo:Info@Example.com"),
                   {"Info@Example.com", mailto, "mailto:Info@Example.com",
                    "mailto:Info@Example.com", "mailto:Info@Example.com"}},
                  {"empty text", Url(""), {"", mailto, "mailto:", "mailto:", "mailto:"}},
                  {"fewer than seven characters",
                   Url("mailt"),
                   {"mailt", mailto, "mailto:mailt", "mailto:mailt", "mailto:mailt"}}}},
        Sequence{
            "link type from '@' and '/'",
            {{"'@'", Url("a@b"), {"a@b", mailto, "a@b", "a@b", "a@b"}},
             {"'/' before '@'", Url("x/y@z"), {"x/y@z", http, "x/y@z", "x/y@z", "x/y@z"}},
             {"neither", Url("plain"), {"plain", http, "plain", "plain", "plain"}},
             {"'@' again", Url("me@host"), {"me@host", mailto, "me@host", "me@host", "me@host"}},
             {"'@' before '/'", Url("x@y/z"), {"x@y/z", http, "x@y/z", "x@y/z", "x@y/z"}},
             {"prefix cut whatever the type",
              Url("mailto:a/b"),
              {"a/b", http, "a/b", "a/b", "a/b"}},
             {"http:// cut before '@', its '/' makes the type http",
              Url("http://a@b"),
              {"a@b", http, "a@b", "a@b", "a@b"}}}},
        Sequence{"a secure address is stored whole",
                 {{"https",
                   Url("https://secure.example/a"),
                   {"https://secure.example/a", http, "https://secure.example/a",
                    "https://secure.example/a", "https://secure.example/a"}},
                  {"prefix shown",
                   Prefix(true),
                   {"https://secure.example/a", http, "http://https://secure.example/a",
                    "http://https://secure.example/a", "http://https://secure.example/a"}}}},
        Sequence{"writing the stored address does nothing",
                 {{"mail address",
                   Url("a@b.example"),
                   {"a@b.example", mailto, "a@b.example", "a@b.example", "a@b.example"}},
                  {"link type http",
                   Type(http),
                   {"a@b.example", http, "a@b.example", "a@b.example", "a@b.example"}},
                  {"the same address",
                   Url("a@b.example"),
                   {"a@b.example", http, "a@b.example", "a@b.example", "a@b.example"}},
                  {"with its prefix",
                   Url("mailto:a@b.example"),
                   {"a@b.example", mailto, "a@b.example", "a@b.example", "a@b.example"}}}},
        Sequence{
            "placeholders swap with the link type",
            {{"mailto",
              Type(mailto),
              {"info@example.com", mailto, "info@example.com", "info@example.com",
               "info@example.com"}},
             {"http",
              Type(http),
              {"www.example.com", http, "www.example.com", "www.example.com", "www.example.com"}},
             {"caption written",
              Caption("Write to us"),
              {"www.example.com", http, "Write to us", "www.example.com", "www.example.com"}},
             {"mailto again",
              Type(mailto),
              {"info@example.com", mailto, "Write to us", "info@example.com",
               "info@example.com"}}}},
        Sequence{
            "other addresses survive link type changes",
            {{"address",
              Url("shop.example"),
              {"shop.example", http, "shop.example", "shop.example", "shop.example"}},
             {"mailto",
              Type(mailto),
              {"shop.example", mailto, "shop.example", "shop.example", "shop.example"}},
             {"http",
              Type(http),
              {"shop.example", http, "shop.example", "shop.example", "shop.example"}},
             {"same spelling, other case",
              Url("WWW.EXAMPLE.COM"),
              {"WWW.EXAMPLE.COM", http, "WWW.EXAMPLE.COM", "WWW.EXAMPLE.COM", "WWW.EXAMPLE.COM"}},
             {"not the placeholder",
              Type(mailto),
              {"WWW.EXAMPLE.COM", mailto, "WWW.EXAMPLE.COM", "WWW.EXAMPLE.COM",
               "WWW.EXAMPLE.COM"}}}},
        Sequence{"a written caption stays",
                 {{"the text already shown",
                   Caption("www.example.com"),
                   {"www.example.com", http, "www.example.com", "www.example.com", ""}},
                  {"new address",
                   Url("x.example"),
                   {"x.example", http, "www.example.com", "x.example", "x.example"}},
                  {"empty caption", Caption(""), {"x.example", http, "", "x.example", "x.example"}},
                  {"another address", Url("y@z"), {"y@z", mailto, "", "y@z", "y@z"}}}},
        Sequence{
            "the hint follows the link text only while URLAsHint",
            {{"true again fills nothing",
              AsHint(true),
              {"www.example.com", http, "www.example.com", "www.example.com", ""}},
             {"any ShowPrefix write recomposes",
              Prefix(false),
              {"www.example.com", http, "www.example.com", "www.example.com", "www.example.com"}},
             {"own hint",
              Hint("our site"),
              {"www.example.com", http, "www.example.com", "www.example.com", "our site"}},
             {"recomposed over it",
              Prefix(false),
              {"www.example.com", http, "www.example.com", "www.example.com", "www.example.com"}},
             {"off",
              AsHint(false),
              {"www.example.com", http, "www.example.com", "www.example.com", ""}},
             {"own hint again",
              Hint("mine"),
              {"www.example.com", http, "www.example.com", "www.example.com", "mine"}},
             {"recomposition clears it",
              Url("a.example"),
              {"a.example", http, "a.example", "a.example", ""}},
             {"on", AsHint(true), {"a.example", http, "a.example", "a.example", "a.example"}}}}),
    testsupport::PrintedName());

TEST_F(LabelTest, NewLabel) {
  URL label;
  EXPECT_TRUE(label.URLAsHint());
  EXPECT_FALSE(label.ShowPrefix());
  EXPECT_FALSE(label.CaptionSet());
  EXPECT_EQ(label.LabelType(), TkyLabelType::Auto);
  EXPECT_FALSE(label.ShowAccelChar());
  EXPECT_FALSE(label.HandlerFound());
  EXPECT_TRUE(label.AutoSize());
  EXPECT_TRUE(label.toolTip().isEmpty());

  // Link font: the control's font (the platform's default), blue, underlined; passive font:
  // the control's font.
  const TFont base;
  EXPECT_EQ(base.Name, "MS Sans Serif");
  EXPECT_EQ(base.Height, -11);
  // The link font differs from the control's font in colour and style alone, so a copy with these
  // two changed must match it completely.
  TFont link = base;
  link.Color = clBlue;
  link.Style = fsUnderline;
  EXPECT_EQ(*label.LinkFont(), link);
  EXPECT_EQ(*label.PassiveFont(), base);
}

TEST_F(LabelTest, CaptionWriteSetsTheFlagEvenForTheSameText) {
  URL label;
  label.SetCaption(label.Caption());
  EXPECT_TRUE(label.CaptionSet());
}

TEST_F(LabelTest, AmpersandAndMarkupShowAsWritten) {
  URL label, plain;
  label.SetURL("<b>R&amp;D</b> & co");
  plain.SetURL("<b>RampD</b>  co");
  EXPECT_EQ(label.Caption(), "<b>R&amp;D</b> & co");
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  // QLabel turns an ampersand into an access key only when it has a buddy; without one it draws
  // the character.
  EXPECT_EQ(label.buddy(), nullptr);
  // Drawn with the ampersands: wider than the same text without them.
  EXPECT_GT(label.sizeHint().width(), plain.sizeHint().width());
}

TEST_F(LabelTest, HintShowsAsTooltipOnlyWithShowHint) {
  URL label;
  // The value does not change, but the write composes the link text anew, and that fills the hint
  // the tooltip needs.
  label.SetShowPrefix(false);
  EXPECT_EQ(label.Hint(), "www.example.com");
  EXPECT_TRUE(label.toolTip().isEmpty());
  label.SetShowHint(true);
  EXPECT_EQ(label.toolTip(), "www.example.com");
  label.SetShowHint(false);
  EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST_F(LabelTest, AutoSizeFitsTheText) {
  URL label;
  label.SetURL("a-rather-long-address.example");
  const int wide = label.width();
  label.SetURL("a.example");
  EXPECT_LT(label.width(), wide);
  EXPECT_EQ(label.size(), label.sizeHint());
}

// ---- The look ----

bool ShowsLinkFont(const URL& label) {
  // Checks the look at three levels: the label's font record, the Qt font and the colour in the
  // palette. Blue is fixed here, so this suits labels whose shown link colour is the default.
  return label.Font() == *label.LinkFont() && label.font().underline() &&
         label.palette().color(QPalette::WindowText) == QColor(Qt::blue);
}

TEST_F(LabelTest, LookFollowsTheBrowserCheckAtConstruction) {
  {
    // This label is built while the registry is empty. It has a scope of its own so that the
    // browser added below is seen only by the second label, through its constructor's check.
    URL label;
    EXPECT_EQ(label.Font(), *label.PassiveFont());
    EXPECT_FALSE(label.font().underline());
    EXPECT_EQ(label.Cursor(), ui::crDefault);
  }
  AddBrowser(registry);
  URL label;
  EXPECT_TRUE(ShowsLinkFont(label));
  EXPECT_EQ(label.Cursor(), crLinkHand);
  EXPECT_EQ(label.cursor().bitmap().size(), QSize(32, 32));
}

TEST_F(LabelTest, LabelTypeChangesSetTheLookAnew) {
  URL label;  // no handler
  // The type Link needs no handler: it makes the label active although the check found none.
  label.SetLabelType(TkyLabelType::Link);
  EXPECT_TRUE(ShowsLinkFont(label));
  EXPECT_EQ(label.Cursor(), crLinkHand);

  TFont red = *label.LinkFont();
  // The low byte of a TColor is red, so 0x0000FF appears as Qt's red further down.
  red.Color = 0x0000FF;
  label.SetLinkFont(red);
  EXPECT_EQ(label.LinkFont()->Color, 0x0000FF);
  EXPECT_EQ(label.Font().Color, clBlue) << "the shown font is unchanged";
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::blue));
  label.SetLabelType(TkyLabelType::Link);
  EXPECT_EQ(label.Font().Color, clBlue) << "same value: nothing happens";

  // Without a handler Auto is passive, so this is a real change of look. The way back to Link then
  // takes the link font as it is now, which is when the red finally shows.
  label.SetLabelType(TkyLabelType::Auto);
  EXPECT_EQ(label.Font(), *label.PassiveFont());
  EXPECT_EQ(label.Cursor(), ui::crDefault);
  label.SetLabelType(TkyLabelType::Link);
  EXPECT_EQ(label.Font().Color, 0x0000FF);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::red));
  label.SetLabelType(TkyLabelType::Passive);
  EXPECT_EQ(label.Font(), *label.PassiveFont());
}

TEST_F(LabelTest, LinkFontChangedInPlaceShowsAtTheNextLabelTypeChange) {
  AddBrowser(registry);
  URL label;
  // LinkFont() gives access to the stored font itself, and a change made through it does not reach
  // the screen by itself. Assigning the style also drops the underline, hence the last check.
  label.LinkFont()->Style = fsBold;
  EXPECT_FALSE(label.font().bold());
  label.SetLabelType(TkyLabelType::Link);  // Auto -> Link: both active, the look is set anew
  EXPECT_TRUE(label.font().bold());
  EXPECT_FALSE(label.font().underline());
}

TEST_F(LabelTest, DesignStateSetsTheFontButNotTheCursor) {
  URL label;
  label.SetDesigning(true);
  label.SetLabelType(TkyLabelType::Link);
  EXPECT_TRUE(ShowsLinkFont(label));
  EXPECT_EQ(label.Cursor(), ui::crDefault);
}

TEST_F(LabelTest, PassiveLabelTakesItsParentsFontLinkLabelKeepsItsOwn) {
  QWidget form;
  QFont big("Serif");
  big.setPixelSize(23);
  form.setFont(big);
  URL* passive = new URL(&form);
  // The passive label sets no font of its own on the widget, so Qt passes the parent's down to it.
  EXPECT_EQ(passive->font().pixelSize(), 23);
  AddBrowser(registry);
  URL* link = new URL(&form);
  EXPECT_NE(link->font().pixelSize(), 23);
  EXPECT_TRUE(link->font().underline());
}

TEST_F(LabelTest, LinkTypeChangeLeavesTheLookSoLookAndClickCanDisagree) {
  AddBrowser(registry);
  mail.loadable = false;
  URL label;
  // This type change runs the mail check, which fails and clears the flag. Nothing redraws the
  // label, so it keeps the link look from construction, while Click goes by the flag.
  label.SetLinkType(TkyLinkType::mailto);
  EXPECT_FALSE(label.HandlerFound());
  EXPECT_TRUE(ShowsLinkFont(label));
  EXPECT_EQ(label.Cursor(), crLinkHand);
  label.Click();
  EXPECT_TRUE(Opened().empty());
}

TEST_F(LabelTest, MailAddressOnAnHttpLabelKeepsTheBrowserResult) {
  AddBrowser(registry);
  mail.loadable = false;
  URL label;
  // The type changes through the address here, so no mail check runs and the browser's result
  // still decides about the click.
  label.SetURL("someone@example.com");
  EXPECT_EQ(label.LinkType(), TkyLinkType::mailto);
  EXPECT_TRUE(label.HandlerFound());
  EXPECT_EQ(mail.loads, 0);
  label.Click();
  EXPECT_EQ(Opened(), std::vector<std::string>{"mailto:someone@example.com"});
}

// ---- Click ----

struct ClickCase {
  TkyLabelType type;
  bool browser;
  bool opens;
};

void PrintTo(const ClickCase& c, std::ostream* os) {
  *os << "LabelType " << int(c.type) << (c.browser ? " with" : " without") << " browser";
}

class ClickTest : public LabelTest, public testing::WithParamInterface<ClickCase> {};

TEST_P(ClickTest, RunsOnClickThenOpensWhenActive) {
  // The browser has to be registered before the label exists, because the flag is set in the
  // constructor.
  if (GetParam().browser) AddBrowser(registry);
  URL label;
  label.SetURL("shop.example");
  label.SetLabelType(GetParam().type);
  int clicks = 0;
  label.OnClick = [&](QObject* sender) {
    EXPECT_EQ(sender, &label);
    EXPECT_TRUE(launcher.requests.empty()) << "OnClick runs first";
    ++clicks;
  };
  label.Click();
  // The handler runs in all six cases, also for labels that open nothing.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Opened(), GetParam().opens ? std::vector<std::string>{"http://shop.example"}
                                       : std::vector<std::string>{});
}

std::string ClickCaseName(const testing::TestParamInfo<ClickCase>& info) {
  // Indexed by the value of the label type, so the order must stay that of the enumeration: Auto
  // 0, Passive 1, Link 2. The names are spelled without spaces because gtest accepts only letters,
  // digits and underscores.
  const char* type[] = {"Auto", "Passive", "Link"};
  return std::string(type[static_cast<int>(info.param.type)]) +
         (info.param.browser ? "WithBrowser" : "WithoutBrowser");
}

// Link opens with or without a browser, Passive with neither, and Auto only when a browser was
// found.
INSTANTIATE_TEST_SUITE_P(Types, ClickTest,
                         testing::Values(ClickCase{TkyLabelType::Auto, false, false},
                                         ClickCase{TkyLabelType::Auto, true, true},
                                         ClickCase{TkyLabelType::Link, false, true},
                                         ClickCase{TkyLabelType::Link, true, true},
                                         ClickCase{TkyLabelType::Passive, true, false},
                                         ClickCase{TkyLabelType::Passive, false, false}),
                         ClickCaseName);

TEST_F(LabelTest, ClickAlwaysAddsThePrefix) {
  URL label;
  label.SetLabelType(TkyLabelType::Link);
  label.Click();
  label.SetURL("mailto:");
  label.Click();  // empty address, link type http
  label.SetURL("https://secure.example/x");
  label.Click();
  label.SetURL("a@b.example");
  // Showing the prefix changes the link text and not the stored address, so the click still adds
  // "mailto:" once. The caption plays no part in what is opened.
  label.SetShowPrefix(true);
  label.SetCaption("Mail us");
  label.Click();
  EXPECT_EQ(Opened(),
            (std::vector<std::string>{"http://www.example.com", "http://",
                                      "http://https://secure.example/x", "mailto:a@b.example"}));
}

TEST_F(LabelTest, OnClickChangesTakeEffectInTheSameClick) {
  URL label;
  label.SetLabelType(TkyLabelType::Link);
  // Click decides whether the label is active after the handler has run, so a handler can still
  // stop the opening; the next handler shows that the address, too, is read afterwards.
  label.OnClick = [](QObject* s) { static_cast<URL*>(s)->SetLabelType(TkyLabelType::Passive); };
  label.Click();
  EXPECT_TRUE(Opened().empty());

  label.SetLabelType(TkyLabelType::Link);
  label.OnClick = [](QObject* s) { static_cast<URL*>(s)->SetURL("mailto:new@x.example"); };
  label.Click();
  EXPECT_EQ(Opened(), std::vector<std::string>{"mailto:new@x.example"});

  label.OnClick = [](QObject*) { throw std::runtime_error("handler failed"); };
  EXPECT_THROW(label.Click(), std::runtime_error);
  // The single entry is from the click before; the failing handler added none.
  EXPECT_EQ(Opened().size(), 1u) << "an error in OnClick ends the click";
}

// Sends one mouse event straight to the widget, which allows a release outside it and a
// double-click press on its own. On a release the button is no longer held, so the set of held
// buttons is empty then.
void Send(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  const QPointF local(pos);
  const QPointF global(w.mapToGlobal(pos));
  QMouseEvent e(type, local, global, button,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

TEST_F(LabelTest, MouseClicksOpenOncePerPressAndReleaseOverTheLabel) {
  URL label;
  label.SetLabelType(TkyLabelType::Link);
  int doubles = 0;
  label.OnDblClick = [&](QObject*) {
    // One opening from the single click above and one from the first half of the double click.
    EXPECT_EQ(Opened().size(), 2u) << "the first press and release opened first";
    ++doubles;
  };
  const QPoint in(2, 2);
  QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, in);
  EXPECT_EQ(Opened().size(), 1u);

  // Double click: press, release, double-click press, release.
  Send(label, QEvent::MouseButtonPress, in);
  Send(label, QEvent::MouseButtonRelease, in);
  // Qt delivers this in place of a second press. The release that follows opens nothing more, so
  // the count stays at 2.
  Send(label, QEvent::MouseButtonDblClick, in);
  Send(label, QEvent::MouseButtonRelease, in);
  EXPECT_EQ(Opened().size(), 2u);
  EXPECT_EQ(doubles, 1);

  // Released outside, or another button: nothing.
  Send(label, QEvent::MouseButtonPress, in);
  // Five pixels to the right of the label, so the press is not completed as a click.
  Send(label, QEvent::MouseButtonRelease, QPoint(label.width() + 5, 2));
  QTest::mouseClick(&label, Qt::RightButton, Qt::NoModifier, in);
  EXPECT_EQ(Opened().size(), 2u);
}

TEST_F(LabelTest, MouseClickWithAFailingHandlerShowsTheErrorAndOpensNothing) {
  ui::ScopedMessageRecorder boxes;
  URL label;
  label.SetLabelType(TkyLabelType::Link);
  label.OnClick = [](QObject*) { throw std::runtime_error("handler failed"); };
  // Click() called from code passes the handler's error to its caller. Through the mouse there is
  // no such caller, so the error ends in a message box, where the text also gets its period.
  QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  EXPECT_TRUE(Opened().empty());
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().icon, ui::MsgIcon::Error);
  EXPECT_EQ(boxes.Last().text, "handler failed.");
}

// ---- Loading from a form definition ----

using Stored = std::vector<std::pair<QString, QVariant>>;

// Repeats the order of a form load: the constructor with its browser check, the stored properties
// one after another, then Loaded(). What the registry holds at the time of this call therefore
// decides the label's flag.
std::unique_ptr<URL> Load(const Stored& stored) {
  auto label = std::make_unique<URL>();
  for (const auto& [name, value] : stored) label->SetStoredProperty(name, value);
  label->Loaded();
  return label;
}

// A label as a saved definition holds it, with the given address, caption, label and link
// type, and link font colour.
Stored Definition(const QString& address, std::optional<QString> caption, int labelType,
                  int linkType, TColor linkColor = clBlue, bool asHint = true) {
  // The values are chosen so that a test can see what is ignored: the hint differs from every
  // address, and 149 by 13 need not be the size of the text.
  Stored s{{"Left", 72},
           {"Top", 64},
           {"Width", 149},
           {"Height", 13},
           {"Hint", "stored hint"},
           {"LinkFont.Charset", DEFAULT_CHARSET},
           {"LinkFont.Color", linkColor},
           {"LinkFont.Height", -11},
           {"LinkFont.Name", "MS Sans Serif"},
           {"LinkFont.Style", fsUnderline},
           {"PassiveFont.Charset", DEFAULT_CHARSET},
           {"PassiveFont.Color", clWindowText},
           {"PassiveFont.Height", -11},
           {"PassiveFont.Name", "MS Sans Serif"},
           {"PassiveFont.Style", 0}};
  // Left out entirely when there is none, since a stored caption, even an empty one, stops the
  // caption from following the address.
  if (caption) s.push_back({"Caption", *caption});
  // The types are stored as numbers: label type 0 is Auto and 2 is Link; link type 0 is http and 1
  // is mailto.
  s.insert(s.end(), {{"URL", address},
                     {"URLAsHint", asHint},
                     {"ShowPrefix", false},
                     {"LabelType", labelType},
                     {"LinkType", linkType}});
  return s;
}

// The constructor's look, whatever the stored fonts now hold.
bool LooksLikeLink(const URL& label) {
  // Does not compare with LinkFont(), which may have been replaced by a stored font that is not
  // shown yet.
  return label.font().underline() &&
         label.palette().color(QPalette::WindowText) == QColor(Qt::blue) &&
         label.Cursor() == crLinkHand;
}

bool LooksPassive(const URL& label) {
  // The colour is compared with the application's own text colour, so the check does not depend on
  // the desktop's theme.
  return !label.font().underline() &&
         label.palette().color(QPalette::WindowText) ==
             QApplication::palette().color(QPalette::WindowText) &&
         label.Cursor() == ui::crDefault;
}

TEST_F(LabelTest, LoadedMailLabelActsOnTheBrowserCheckNotTheMailCheck) {
  AddBrowser(registry);
  mail.loadable = false;
  // The '@' in the address already makes the type mailto, so the stored link type brings no change
  // and no mail check. The flag stays as the browser check left it.
  auto label = Load(Definition("support@quillmere.example", "support@quillmere.example", 0, 1));
  EXPECT_EQ(label->LinkType(), TkyLinkType::mailto);
  EXPECT_EQ(mail.loads, 0) << "the link type writer never ran";
  EXPECT_TRUE(label->HandlerFound());
  EXPECT_TRUE(LooksLikeLink(*label));
  EXPECT_EQ(label->Hint(), "support@quillmere.example") << "a stored hint never survives";
  EXPECT_EQ(label->pos(), QPoint(72, 64));
  EXPECT_EQ(label->size(), label->sizeHint()) << "sized to its text";
  label->Click();
  EXPECT_EQ(Opened(), std::vector<std::string>{"mailto:support@quillmere.example"});
}

TEST_F(LabelTest, LoadedMailLabelWithoutBrowserIsPassiveEvenWithAMailProgram) {
  // The opposite setting: the mail library loads, but the registry is empty, and the label is
  // passive.
  auto label = Load(Definition("support@quillmere.example", "support@quillmere.example", 0, 1));
  EXPECT_FALSE(label->HandlerFound());
  EXPECT_TRUE(LooksPassive(*label));
  label->Click();
  EXPECT_TRUE(Opened().empty());
}

TEST_F(LabelTest, RecordedLinkFontShowsOnlyWhenTheRecordedLabelTypeChangesIt) {
  AddBrowser(registry);
  auto autoLabel =
      Load(Definition("www.quillmere.example", "www.quillmere.example", 0, 0, 0x0000FF));
  EXPECT_EQ(autoLabel->LinkFont()->Color, 0x0000FF) << "stored";
  EXPECT_EQ(autoLabel->palette().color(QPalette::WindowText), QColor(Qt::blue)) << "not shown";
  auto linkLabel =
      Load(Definition("www.quillmere.example", "www.quillmere.example", 2, 0, 0x0000FF));
  EXPECT_EQ(linkLabel->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_F(LabelTest, LoadedWithoutCaptionTheCaptionFollowsTheAddress) {
  // The stored address keeps its prefix in the definition and loses it on loading, as with a
  // direct write.
  auto label = Load(Definition("mailto:a@b.example", std::nullopt, 0, 1, clBlue, false));
  EXPECT_FALSE(label->CaptionSet());
  EXPECT_EQ(label->Caption(), "a@b.example");
  EXPECT_EQ(label->Hint(), "") << "URLAsHint stored false";
  // Still recomposed after loading, because no caption was ever written.
  label->SetShowPrefix(true);
  EXPECT_EQ(label->Caption(), "mailto:a@b.example");
}

TEST_F(LabelTest, LoadedBareHostWithLinkTypeMailtoRunsTheLinkTypeWriter) {
  AddBrowser(registry);
  mail.loadable = false;
  // This address has neither '@' nor '/', so the type is still the constructor's http when the
  // stored mailto is applied. That is a change, the writer runs, and its mail check clears the
  // flag the browser had set.
  auto label = Load(Definition("quillmere.example", "Write to us", 0, 1));
  EXPECT_EQ(mail.loads, 1);
  EXPECT_FALSE(label->HandlerFound()) << "the mail check ran and found nothing";
  EXPECT_TRUE(LooksLikeLink(*label)) << "the look stays as the constructor made it";
  EXPECT_EQ(label->GetURL(), "quillmere.example");
  EXPECT_EQ(label->Caption(), "Write to us");
}

TEST_F(LabelTest, UnknownStoredPropertyRaises) {
  URL label;
  EXPECT_THROW(label.SetStoredProperty("Colour", 1), core::Exception);
  // The font is known, but a size is not among the parts stored for it; the height is.
  EXPECT_THROW(label.SetStoredProperty("LinkFont.Size", 8), core::Exception);
}

// ---- The hand cursor ----

TEST_F(LabelTest, EveryConstructionRegistersTheHandAndItOutlivesTheLabels) {
  // Earlier labels in the same process have already registered the hand, so it is removed first to
  // show that the constructor brings it back.
  ui::ScreenCursors().SetCursor(crLinkHand, std::nullopt);
  auto first = std::make_unique<URL>();
  EXPECT_TRUE(ui::ScreenCursors().Has(crLinkHand));
  // A cross in place of the hand shows that a further construction overwrites an existing entry
  // instead of leaving it.
  ui::ScreenCursors().SetCursor(crLinkHand, QCursor(Qt::CrossCursor));
  auto second = std::make_unique<URL>();
  EXPECT_EQ(ui::ScreenCursors().Cursor(crLinkHand).shape(), Qt::BitmapCursor);
  first.reset();
  second.reset();
  // The entry belongs to the screen's table and not to the labels, so destroying the last label
  // leaves it in place.
  EXPECT_TRUE(ui::ScreenCursors().Has(crLinkHand));
}

}  // namespace
