// The classes-root registry reads over the in-memory backend.
#include "platform/shell/registry.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/casename.h"

namespace {

using shell::ERegistryException;
using shell::KeyAccess;
using shell::MemoryClassesRoot;
using shell::Registry;
using shell::RegType;
using shell::RegValue;

// A leading backslash starts at the root; without one the path continues from the open key. Adding
// the deep htmlfile path also makes its parents openable. Lookup ignores case, but CurrentPath
// keeps the caller's spelling, hence HTMLFILE.
TEST(RegistryOpenKey, PathsFromTheRootOrBelowTheOpenKey) {
  MemoryClassesRoot root;
  root.AddKey("htmlfile\\shell\\open\\command");
  root.AddKey(".html");
  Registry reg(root);
  reg.SetRootKey(shell::HKEY_CLASSES_ROOT);
  EXPECT_FALSE(reg.HasCurrentKey());

  ASSERT_TRUE(reg.OpenKey("\\HTMLFILE", false));
  EXPECT_EQ(reg.CurrentPath(), "HTMLFILE");
  ASSERT_TRUE(reg.OpenKey("shell\\open", false));  // below the open key
  EXPECT_EQ(reg.CurrentPath(), "HTMLFILE\\shell\\open");
  ASSERT_TRUE(reg.OpenKey("\\.html", false));  // from the root, whatever is open
  EXPECT_EQ(reg.CurrentPath(), ".html");

  // A failed open keeps the key that was open, and nothing is ever created.
  EXPECT_FALSE(reg.OpenKey("\\.htm", true));
  EXPECT_EQ(reg.CurrentPath(), ".html");
  EXPECT_FALSE(reg.OpenKey("\\.htm", false));
  // Asks the backend directly, to show that the call with `true` above left no new key behind.
  EXPECT_FALSE(root.OpenKey(".htm", KeyAccess::Read));
}

// OpenKey asks for more than read access, so a key that grants just Read is refused. The first
// attempt fails for another reason: no root key has been set yet.
TEST(RegistryOpenKey, RefusesKeysWithoutWriteAccessAndOtherRoots) {
  MemoryClassesRoot root;
  root.AddKey(".html", KeyAccess::Read);
  Registry reg(root);
  EXPECT_FALSE(reg.OpenKey("\\.html", false)) << "only the classes root holds keys";
  reg.SetRootKey(shell::HKEY_CLASSES_ROOT);
  EXPECT_FALSE(reg.OpenKey("\\.html", false));
  EXPECT_FALSE(reg.HasCurrentKey());
  // Shows the key is there and readable, so the refusal above was about access.
  EXPECT_TRUE(root.OpenKey(".html", KeyAccess::Read));
}

// One stored value and its outcome. Exactly one of text and error is set; when present is false
// the value is never stored.
struct ReadCase {
  const char* what;
  bool present;
  RegValue value;
  const char* text;   // the result when nothing is raised
  const char* error;  // the message raised, or null
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class RegistryReadString : public testing::TestWithParam<ReadCase> {};

// The empty name stands for the key's default value. Depending on the case, the test expects
// either the returned text or an exception with the exact message.
TEST_P(RegistryReadString, FollowsTheValueType) {
  const ReadCase& c = GetParam();
  MemoryClassesRoot root;
  root.AddKey(".html");
  if (c.present) root.SetValue(".html", "", c.value);
  Registry reg(root);
  reg.SetRootKey(shell::HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKey("\\.html", false));
  if (c.error) {
    try {
      reg.ReadString("");
      // Reached just when ReadString returns normally, so a missing exception cannot pass
      // unnoticed.
      FAIL() << "no error raised";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.Message(), c.error);
      EXPECT_STREQ(e.ClassName(), "ERegistryException");
    }
  } else {
    EXPECT_EQ(reg.ReadString(""), c.text);
  }
}

using namespace std::string_literals;

// The s suffix keeps bytes after an embedded NUL, which a plain literal would lose when turned
// into a string. Text ends at its first NUL or, lacking one, at its size. Data of size 0 reads as
// empty even when its type is Binary, while two raw bytes raise an error. The value's last member
// false makes the read fail, and that is reported ahead of a wrong type.
INSTANTIATE_TEST_SUITE_P(
    Values, RegistryReadString,
    testing::Values(
        ReadCase{"text", true, {RegType::Sz, "htmlfile\0"s, true}, "htmlfile", nullptr},
        ReadCase{"text cut at first NUL", true, {RegType::Sz, "ab\0cd\0"s, true}, "ab", nullptr},
        ReadCase{"text without NUL", true, {RegType::Sz, "abc"s, true}, "abc", nullptr},
        ReadCase{"expandable text stays unexpanded",
                 true,
                 {RegType::ExpandSz, "%ProgramFiles%\\b.exe \"%1\"\0"s, true},
                 "%ProgramFiles%\\b.exe \"%1\"",
                 nullptr},
        ReadCase{"missing value", false, {}, "", nullptr},
        ReadCase{"empty text", true, {RegType::Sz, "\0"s, true}, "", nullptr},
        ReadCase{"text of size 0", true, {RegType::Sz, ""s, true}, "", nullptr},
        ReadCase{"raw data of size 0", true, {RegType::Binary, ""s, true}, "", nullptr},
        ReadCase{"number",
                 true,
                 {RegType::DWord, "\x01\0\0\0"s, true},
                 nullptr,
                 "Invalid data type for ''"},
        ReadCase{"raw data",
                 true,
                 {RegType::Binary, "\xde\xad"s, true},
                 nullptr,
                 "Invalid data type for ''"},
        ReadCase{"text list",
                 true,
                 {RegType::MultiSz, "a\0b\0\0"s, true},
                 nullptr,
                 "Invalid data type for ''"},
        ReadCase{"unreadable text",
                 true,
                 {RegType::Sz, "x\0"s, false},
                 nullptr,
                 "Failed to get data for ''"},
        ReadCase{"unreadable number: the read fails first",
                 true,
                 {RegType::DWord, "\x01\0\0\0"s, false},
                 nullptr,
                 "Failed to get data for ''"}),
    testsupport::PrintedName());

// The value has the wrong type, yet reading it with no key open gives an empty string and no
// error. SetValue alone is enough to make the key exist.
TEST(RegistryReadString, NamesTheValueInTheMessageAndNeedsAnOpenKey) {
  MemoryClassesRoot root;
  root.SetValue(".html", "Content Type", {RegType::DWord, std::string(4, '\0'), true});
  Registry reg(root);
  reg.SetRootKey(shell::HKEY_CLASSES_ROOT);
  EXPECT_EQ(reg.ReadString("Content Type"), "") << "no key open";
  ASSERT_TRUE(reg.OpenKey("\\.HTML", false));
  EXPECT_THROW(
      {
        try {
          // Spelled unlike the stored "Content Type": the lookup ignores case and the message
          // repeats the caller's spelling.
          reg.ReadString("content type");
        } catch (const core::Exception& e) {
          EXPECT_EQ(e.Message(), "Invalid data type for 'content type'");
          // Rethrows the original object, so EXPECT_THROW still sees ERegistryException although
          // it was caught here by its base class.
          throw;
        }
      },
      ERegistryException);
}

// Scopes nest: leaving the inner one brings back outer, and leaving the outer one removes that
// too.
TEST(ScopedClassesRoot, InstallsAndRestores) {
  MemoryClassesRoot outer, inner;
  {
    shell::ScopedClassesRoot a(outer);
    EXPECT_EQ(&shell::CurrentClassesRoot(), &outer);
    {
      shell::ScopedClassesRoot b(inner);
      EXPECT_EQ(&shell::CurrentClassesRoot(), &inner);
      // Built without a backend, so it uses the one currently installed, inner.
      Registry reg;
      reg.SetRootKey(shell::HKEY_CLASSES_ROOT);
      reg.OpenKey("\\.x", false);
      // The attempt is counted though inner has no such key, and under the path without its
      // leading backslash.
      EXPECT_EQ(inner.opens[".x"], 1);
    }
    EXPECT_EQ(&shell::CurrentClassesRoot(), &outer);
  }
  EXPECT_NE(&shell::CurrentClassesRoot(), &outer);
}

}  // namespace
