// The file-class registry (the classes root) as the program reads it: open a key without
// creating it, read a value as text. Keys are answered by a ClassesRootBackend: the desktop's
// own associations (XdgClassesRoot, xdg.h) unless a test installs a MemoryClassesRoot with
// whatever content it needs, values of any type and unreadable ones included.
//
// Registry follows the reading rules the program relies on:
//  - OpenKey on a path that begins with "\" starts at the root, whatever key is open; any other
//    path is taken below the open key. It never creates a key, and it always asks for full
//    access, so a key that may only be read is refused. A key that opens becomes the current
//    one; on failure the current key stays.
//  - ReadString gives the text of a REG_SZ or REG_EXPAND_SZ value up to its first NUL
//    (unexpanded), empty text for a missing value or one of size 0, and raises
//    ERegistryException "Invalid data type for '<name>'" for any other type and "Failed to
//    get data for '<name>'" for a value that exists but cannot be read.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/core/exceptions.h"

namespace shell {

class ERegistryException : public core::Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "ERegistryException"; }
};

using HKEY = std::uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;

enum class RegType : std::uint32_t {
  None = 0,
  Sz = 1,
  ExpandSz = 2,
  Binary = 3,
  DWord = 4,
  DWordBigEndian = 5,
  Link = 6,
  MultiSz = 7,
  QWord = 11,
};

// Access a key is opened with; the program always asks for Full.
enum class KeyAccess { Read, Full };

struct RegValue {
  RegType type = RegType::Sz;
  std::string data;      // the raw bytes, a text's terminating NUL included
  bool readable = true;  // false: its size can be queried but its data cannot be read
};

// Answers for the classes root. Paths have no leading "\" and use "\" between key names;
// names compare without regard to ASCII case.
class ClassesRootBackend {
 public:
  virtual ~ClassesRootBackend() = default;
  virtual bool OpenKey(const std::string& path, KeyAccess access) = 0;
  // The value `name` ("" = the default value) of the key at `path`, when it exists.
  virtual std::optional<RegValue> QueryValue(const std::string& path, const std::string& name) = 0;
};

// A registry made of whatever a test puts in it.
class MemoryClassesRoot : public ClassesRootBackend {
 public:
  // Adds the key and every key above it. `access` Read makes a full-access open fail.
  void AddKey(const std::string& path, KeyAccess access = KeyAccess::Full);
  void SetValue(const std::string& path, const std::string& name, RegValue value);
  // A REG_SZ value holding `text` and its terminating NUL.
  void SetString(const std::string& path, const std::string& name, const std::string& text);

  bool OpenKey(const std::string& path, KeyAccess access) override;
  std::optional<RegValue> QueryValue(const std::string& path, const std::string& name) override;

  // How often each key path (lower case) was asked to open, so a test can see what was looked
  // up.
  std::map<std::string, int> opens;

 private:
  struct Key {
    KeyAccess access = KeyAccess::Full;
    std::map<std::string, RegValue> values;  // by lower-case name
  };
  std::map<std::string, Key> keys_;  // by lower-case path
};

// The backend in use: the desktop's associations unless a ScopedClassesRoot is alive.
ClassesRootBackend& CurrentClassesRoot();

class ScopedClassesRoot {
 public:
  explicit ScopedClassesRoot(ClassesRootBackend& backend);
  ~ScopedClassesRoot();
  ScopedClassesRoot(const ScopedClassesRoot&) = delete;
  ScopedClassesRoot& operator=(const ScopedClassesRoot&) = delete;

 private:
  ClassesRootBackend* previous_;
};

// A registry object: rooted at the current user's part (which holds nothing here) until the
// root is set, no key open at first; freeing it closes the open key.
class Registry {
 public:
  Registry();
  explicit Registry(ClassesRootBackend& backend);
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  ~Registry();

  HKEY RootKey() const { return root_; }
  // Changing the root closes the open key. Only the classes root holds keys.
  void SetRootKey(HKEY root);

  bool OpenKey(const std::string& path, bool canCreate = false);
  void CloseKey();
  bool HasCurrentKey() const { return current_.has_value(); }
  // The open key's path below the root, without a leading "\".
  const std::string& CurrentPath() const;

  std::string ReadString(const std::string& name);

 private:
  ClassesRootBackend& backend_;
  HKEY root_ = HKEY_CURRENT_USER;
  std::optional<std::string> current_;
};

}  // namespace shell
