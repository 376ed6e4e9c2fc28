// The desktop's associations in xdg-mime's lookup order, over a temporary XDG tree.
#include "platform/shell/xdg.h"

#include <gtest/gtest.h>

#include "platform/shell/maillib.h"
#include "platform/shell/registry.h"
#include "tests/support/casename.h"
#include "tests/support/desktop_env.h"

namespace {

using testsupport::DesktopEnv;

// The default value of a key through the registry object, or "<no key>".
std::string Read(const std::string& path) {
  // Both objects are made anew for each call, so two reads in one test share nothing through them.
  // The root is declared first because the registry is built over it, and locals are destroyed in
  // reverse order, so the root outlives its user.
  shell::XdgClassesRoot root;
  shell::Registry reg(root);
  reg.SetRootKey(shell::HKEY_CLASSES_ROOT);
  // A key that fails to open must give a text of its own, since a key that opens without a default
  // value reads as "". The tests rely on the difference: "\\text/html" gives "", "\\nonsense"
  // gives "<no key>".
  if (!reg.OpenKey(path, false)) return "<no key>";
  return reg.ReadString("");
}

// gtest builds a new fixture for each test, so each one starts with a tree of its own that holds
// no associations. The environment variables already point into that tree when the test body
// begins, and they are restored when desk is destroyed.
class XdgTest : public testing::Test {
 protected:
  DesktopEnv desk;
};

TEST_F(XdgTest, ExtensionKeysHoldTheirMimeType) {
  // The test writes no files of its own: DesktopEnv links the machine's MIME database into the
  // tree when it finds one, and the extensions are looked up there.
  EXPECT_EQ(Read("\\.html"), "text/html");
  EXPECT_EQ(Read("\\.HTM"), "text/html");
  EXPECT_EQ(Read("\\.no-such-extension-here"), "<no key>");
  EXPECT_EQ(Read("\\.html\\shell\\open\\command"), "<no key>");
  EXPECT_EQ(Read("\\text/html"), "") << "a known type's key exists without a default value";
  EXPECT_EQ(Read("\\text/html\\shell\\open\\command"), "<no key>") << "nothing registered";
  EXPECT_EQ(Read("\\nonsense"), "<no key>");
}

TEST_F(XdgTest, CommandKeyHoldsTheDefaultApplicationsExecLine) {
  desk.AddApplication("firefox-esr.desktop", "/usr/lib/firefox-esr/firefox-esr %u");
  // The list is untidy on purpose: a comment line, a space before the type, spaces around the
  // equals sign, and a semicolon and a space after the ID. The next check passes only if all of
  // these are dropped and exactly "firefox-esr.desktop" is looked up.
  desk.Write("config/mimeapps.list",
             "# comment\n[Default Applications]\n text/html = firefox-esr.desktop; \n");
  EXPECT_EQ(Read("\\text/html\\shell\\open\\command"), "/usr/lib/firefox-esr/firefox-esr %u");
  EXPECT_EQ(Read("\\TEXT/HTML\\Shell\\Open\\Command"), "/usr/lib/firefox-esr/firefox-esr %u");
  // The steps on the way to the command are keys too, but they carry no default value, hence ""
  // and not "<no key>". The next line shows that registering an application for a type brings no
  // print verb with it.
  EXPECT_EQ(Read("\\text/html\\shell\\open"), "");
  EXPECT_EQ(Read("\\text/html\\shell\\print\\command"), "<no key>");
}

// One layout of the tree and the result expected from it. The text in what also becomes the test's
// name through CaseName, for example "empty Exec" gives "EmptyExec", so two cases must not come
// down to the same name: gtest refuses duplicates.
struct AssocCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;  // place -> content
  const char* exec;                                        // the command found, or null
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of AssocCase.
// PrintedName builds the test names from what it prints; without it gtest would dump the bytes of
// the struct, pointers included, and the names would not be stable.
void PrintTo(const AssocCase& c, std::ostream* os) { *os << c.what; }

class XdgAssociations : public testing::TestWithParam<AssocCase> {
 protected:
  DesktopEnv desk;
};

TEST_P(XdgAssociations, FindTheDefaultApplication) {
  // Write creates the missing parent directories, so a place such as "config/mimeapps.list/x"
  // turns mimeapps.list itself into a directory.
  for (const auto& [place, text] : GetParam().files) desk.Write(place, text);
  const auto app = shell::xdg::DefaultApplication("text/html");
  if (GetParam().exec) {
    // An ASSERT, because the next line reads through app and must not run when it is empty.
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->exec, GetParam().exec);
    EXPECT_EQ(Read("\\text/html\\shell\\open\\command"), GetParam().exec);
  } else {
    // The streamed part is evaluated only when the check fails, which is just when app holds a
    // value, so app->path is never read from an empty optional.
    EXPECT_FALSE(app.has_value()) << app->path;
    EXPECT_EQ(Read("\\text/html\\shell\\open\\command"), "<no key>");
  }
}

using namespace std::string_literals;

// The two entries differ only in their Exec line, so the command found tells which file won. Each
// ends in a line break so that a case can append a key to the same group, as kA + "Hidden=true\n"
// does.
const std::string kA = "[Desktop Entry]\nType=Application\nExec=app-a %u\n";
const std::string kB = "[Desktop Entry]\nType=Application\nExec=app-b %u\n";

// Places map to the XDG variables: config and etc are the user's and the system's config dirs,
// local and data the same for data. Defaults from every list are tried first; then, folder by
// folder, added associations and after them that folder's cache. A removal acts on its own and
// later folders, never on earlier ones. The s suffix keeps the text after an embedded NUL, which a
// plain literal would lose. "\x7f" stands apart from "ELF" because E and F are hex digits and the
// escape would swallow the E.
INSTANTIATE_TEST_SUITE_P(
    Cases, XdgAssociations,
    testing::Values(
        AssocCase{"desktop file missing",
                  {{"config/mimeapps.list", "[Default Applications]\ntext/html=gone.desktop\n"}},
                  nullptr},
        AssocCase{"empty Exec",
                  {{"config/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n"},
                   {"data/applications/a.desktop", "[Desktop Entry]\nExec=\n"}},
                  nullptr},
        AssocCase{"no Exec, Exec only in another group",
                  {{"config/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n"},
                   {"data/applications/a.desktop",
                    "[Desktop Entry]\nName=a\n[Desktop Action new]\nExec=a --new\n"}},
                  nullptr},
        AssocCase{"hidden entry",
                  {{"config/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n"},
                   {"data/applications/a.desktop", kA + "Hidden=true\n"}},
                  nullptr},
        AssocCase{"first listed not installed, second is",
                  {{"config/mimeapps.list",
                    "[Default Applications]\ntext/html=gone.desktop;b.desktop;\n"},
                   {"data/applications/b.desktop", kB}},
                  "app-b %u"},
        AssocCase{"user's applications dir before the system's",
                  {{"config/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n"},
                   {"local/applications/a.desktop", kB},
                   {"data/applications/a.desktop", kA}},
                  "app-b %u"},
        AssocCase{"a hidden user entry hides the system's",
                  {{"config/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n"},
                   {"local/applications/a.desktop", "[Desktop Entry]\nHidden=true\n"},
                   {"data/applications/a.desktop", kA}},
                  nullptr},
        AssocCase{
            "user's list before the system's",
            {{"config/mimeapps.list", "[Default Applications]\ntext/html=b.desktop\n"},
             {"data/applications/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n"},
             {"data/applications/a.desktop", kA},
             {"data/applications/b.desktop", kB}},
            "app-b %u"},
        AssocCase{"a default anywhere before an added association",
                  {{"config/mimeapps.list", "[Added Associations]\ntext/html=b.desktop\n"},
                   {"etc/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n"},
                   {"data/applications/a.desktop", kA},
                   {"data/applications/b.desktop", kB}},
                  "app-a %u"},
        AssocCase{
            "added association alone",
            {{"local/applications/mimeapps.list", "[Added Associations]\ntext/html=b.desktop;\n"},
             {"data/applications/b.desktop", kB}},
            "app-b %u"},
        AssocCase{"registered only by its desktop file, through mimeinfo.cache",
                  {{"data/applications/mimeinfo.cache", "[MIME Cache]\ntext/html=b.desktop;\n"},
                   {"data/applications/b.desktop", kB}},
                  "app-b %u"},
        AssocCase{"cache entry not installed, the next one is",
                  {{"data/applications/mimeinfo.cache",
                    "[MIME Cache]\ntext/html=gone.desktop;b.desktop;\n"},
                   {"data/applications/b.desktop", kB}},
                  "app-b %u"},
        AssocCase{"user's mimeinfo.cache before the system's",
                  {{"local/applications/mimeinfo.cache", "[MIME Cache]\ntext/html=a.desktop;\n"},
                   {"data/applications/mimeinfo.cache", "[MIME Cache]\ntext/html=b.desktop;\n"},
                   {"data/applications/a.desktop", kA},
                   {"data/applications/b.desktop", kB}},
                  "app-a %u"},
        AssocCase{
            "a default before the cache",
            {{"data/applications/mimeapps.list", "[Default Applications]\ntext/html=b.desktop\n"},
             {"local/applications/mimeinfo.cache", "[MIME Cache]\ntext/html=a.desktop;\n"},
             {"data/applications/a.desktop", kA},
             {"data/applications/b.desktop", kB}},
            "app-b %u"},
        AssocCase{
            "an added association before the cache of its folder",
            {{"data/applications/mimeapps.list", "[Added Associations]\ntext/html=b.desktop\n"},
             {"data/applications/mimeinfo.cache", "[MIME Cache]\ntext/html=a.desktop;\n"},
             {"data/applications/a.desktop", kA},
             {"data/applications/b.desktop", kB}},
            "app-b %u"},
        AssocCase{
            "the cache of a folder before the associations of a later one",
            {{"local/applications/mimeinfo.cache", "[MIME Cache]\ntext/html=a.desktop;\n"},
             {"data/applications/mimeapps.list", "[Added Associations]\ntext/html=b.desktop\n"},
             {"data/applications/a.desktop", kA},
             {"data/applications/b.desktop", kB}},
            "app-a %u"},
        AssocCase{
            "a removed association leaves the cache's next entry",
            {{"config/mimeapps.list", "[Removed Associations]\ntext/html=a.desktop;\n"},
             {"data/applications/mimeinfo.cache", "[MIME Cache]\ntext/html=a.desktop;b.desktop;\n"},
             {"data/applications/a.desktop", kA},
             {"data/applications/b.desktop", kB}},
            "app-b %u"},
        AssocCase{"a removed association hides one a later folder adds",
                  {{"config/mimeapps.list", "[Removed Associations]\ntext/html=a.desktop;\n"},
                   {"etc/mimeapps.list", "[Added Associations]\ntext/html=a.desktop;\n"},
                   {"data/applications/a.desktop", kA}},
                  nullptr},
        AssocCase{
            "a later folder's removal leaves an earlier association",
            {{"local/applications/mimeinfo.cache", "[MIME Cache]\ntext/html=a.desktop;\n"},
             {"data/applications/mimeapps.list", "[Removed Associations]\ntext/html=a.desktop;\n"},
             {"data/applications/a.desktop", kA}},
            "app-a %u"},
        AssocCase{"a cache outside an applications folder counts for nothing",
                  {{"config/mimeinfo.cache", "[MIME Cache]\ntext/html=a.desktop;\n"},
                   {"data/mimeinfo.cache", "[MIME Cache]\ntext/html=a.desktop;\n"},
                   {"data/applications/a.desktop", kA}},
                  nullptr},
        AssocCase{"entry outside any group",
                  {{"config/mimeapps.list", "text/html=a.desktop\n"},
                   {"data/applications/a.desktop", kA}},
                  nullptr},
        AssocCase{
            "desktop ID leading out of the applications dir",
            {{"config/mimeapps.list", "[Default Applications]\ntext/html=../evil/a.desktop\n"},
             {"data/evil/a.desktop", kA}},
            nullptr},
        AssocCase{"broken list: garbage, unclosed group, lines without '='",
                  {{"config/mimeapps.list",
                    "\x7f"
                    "ELF\0\0\x01\xff\n[Default Applications\ntext/html\n"
                    "=a.desktop\n[]\ntext/html=a.desktop\n"s},
                   {"data/applications/a.desktop", kA}},
                  nullptr},
        AssocCase{"broken list ahead of a good one",
                  {{"config/mimeapps.list", "\0\0\0[[[\n===\n"s},
                   {"etc/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n"},
                   {"data/applications/a.desktop", kA}},
                  "app-a %u"},
        AssocCase{"list of megabytes without a line break",
                  {{"config/mimeapps.list", std::string(3 << 20, 'x')},
                   {"data/applications/a.desktop", kA}},
                  nullptr},
        AssocCase{"list is a directory, desktop file is a directory",
                  {{"config/mimeapps.list/x", ""},
                   {"etc/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n"},
                   {"data/applications/a.desktop/x", ""}},
                  nullptr}),
    testsupport::PrintedName());

TEST_F(XdgTest, DesktopSpecificListComesFirst) {
  desk.AddApplication("a.desktop", "app-a");
  desk.AddApplication("b.desktop", "app-b");
  desk.Write("config/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n");
  desk.Write("config/xfce-mimeapps.list", "[Default Applications]\ntext/html=b.desktop\n");
  // Both lists are already in place, but DesktopEnv has unset XDG_CURRENT_DESKTOP, so the xfce
  // list is not consulted yet.
  EXPECT_EQ(shell::xdg::DefaultApplication("text/html")->exec, "app-a");
  // The variable is a colon-separated list of desktop names. XFCE is matched in lower case to
  // xfce-mimeapps.list, which then goes ahead of the plain list in the same folder.
  desk.Env().Set("XDG_CURRENT_DESKTOP", "XFCE:GNOME");
  EXPECT_EQ(shell::xdg::DefaultApplication("text/html")->exec, "app-b");
}

TEST_F(XdgTest, ReadsAfreshOnEveryLookup) {
  EXPECT_EQ(Read("\\text/html\\shell\\open\\command"), "<no key>");
  desk.RegisterBrowser();
  EXPECT_EQ(Read("\\text/html\\shell\\open\\command"), "webbrowser %u");
  // Writing an empty text truncates the list. browser.desktop is still installed, but no list or
  // cache ties it to text/html any more, so the command key must disappear again.
  desk.Write("config/mimeapps.list", "");
  EXPECT_EQ(Read("\\text/html\\shell\\open\\command"), "<no key>");
}

TEST_F(XdgTest, UnsetVariablesFallBackBelowHome) {
  // HOME already points to the home folder in the tree, so the fallbacks stay inside it. ScopedEnv
  // keeps only the first value it saw for a name, so the end of the test restores what was set
  // before DesktopEnv, not the tree's own path.
  desk.Env().Unset("XDG_CONFIG_HOME");
  desk.Env().Unset("XDG_DATA_HOME");
  desk.AddApplication("a.desktop", "app-a", "home/.local/share/applications");
  desk.Write("home/.config/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n");
  const auto app = shell::xdg::DefaultApplication("text/html");
  ASSERT_TRUE(app.has_value());
  // The path is compared, and not just the command, to show that the entry was found below HOME.
  EXPECT_EQ(app->path, desk.Root() + "/home/.local/share/applications/a.desktop");
}

TEST_F(XdgTest, MailLibraryLoadsWhenAMailProgramIsRegistered) {
  shell::XdgMailLibrary lib;
  // Nothing handles mailto yet, so the load fails with 0. The same lib object serves the whole
  // test and has to notice each later change to the files.
  EXPECT_EQ(lib.Load("MAPI32.DLL"), 0u);
  desk.Write("config/mimeapps.list",
             "[Default Applications]\nx-scheme-handler/mailto=gone.desktop\n");
  EXPECT_EQ(lib.Load("MAPI32.DLL"), 0u) << "desktop file missing";

  // This replaces the whole list, so the line naming gone.desktop is gone, and it installs the
  // desktop file that the new line names.
  desk.RegisterMail();
  const shell::HMODULE h = lib.Load("mapi32.dll");
  // By the old Windows convention, module handles up to 32 are error codes, so a successful load
  // has to give a larger number.
  EXPECT_GT(h, 32u);
  EXPECT_EQ(lib.Load("OTHER.DLL"), 0u);
  // Only one load has succeeded so far, so a single Free balances it and the second one must be
  // refused.
  EXPECT_TRUE(lib.Free(h));
  EXPECT_FALSE(lib.Free(h)) << "freed twice";
}

TEST(MailLibrary, LoaderCallsGoToTheInstalledLibrary) {
  // The library is declared before the scope object that installs it, so it is still alive when
  // that scope ends.
  shell::MemoryMailLibrary lib;
  shell::ScopedMailLibrary use(lib);
  const shell::HMODULE h = shell::LoadLibraryA(shell::kMailLibraryName);
  EXPECT_EQ(h, lib.handle);
  EXPECT_EQ(lib.held, 1);
  EXPECT_TRUE(shell::FreeLibrary(h));
  EXPECT_EQ(lib.held, 0);
  lib.loadable = false;
  EXPECT_EQ(shell::LoadLibraryA(shell::kMailLibraryName), 0u);
  // The refused load is counted as well, which makes two attempts, while held stays at 0 because
  // nothing was handed out that would need freeing.
  EXPECT_EQ(lib.loads, 2);
  EXPECT_EQ(lib.held, 0);
}

}  // namespace
