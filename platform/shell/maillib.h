// The mail-library probe: whether a mail program can take "mailto:" addresses, asked the way
// the program asks it (load the mail library by name, free it again). The desktop's answer
// (XdgMailLibrary) is whether an application is registered for x-scheme-handler/mailto; tests
// install a MemoryMailLibrary.
//
// Handles follow the loader's convention: 0 when the library cannot be loaded; the program
// counts only a handle above 32 as loaded.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace shell {

using HMODULE = std::uintptr_t;

// The mail library's name, as the mail interface unit keeps it.
inline const std::string kMailLibraryName = "MAPI32.DLL";

class MailLibrary {
 public:
  virtual ~MailLibrary() = default;
  virtual HMODULE Load(const std::string& name) = 0;
  virtual bool Free(HMODULE handle) = 0;
};

// Loads the mail library when a mail program is registered for mailto: addresses (an entry
// for x-scheme-handler/mailto in mimeapps.list whose .desktop file exists). Other names never
// load.
class XdgMailLibrary : public MailLibrary {
 public:
  HMODULE Load(const std::string& name) override;
  bool Free(HMODULE handle) override;

 private:
  std::multiset<HMODULE> loaded_;
  HMODULE next_ = 0x10000;
};

// Loads kMailLibraryName when `loadable`, giving `handle`, and counts what is held.
class MemoryMailLibrary : public MailLibrary {
 public:
  HMODULE Load(const std::string& name) override;
  bool Free(HMODULE handle) override;

  bool loadable = true;
  HMODULE handle = 0x7ff10000;
  int loads = 0;  // every attempt
  int frees = 0;
  int held = 0;  // successful loads not yet freed
};

MailLibrary& CurrentMailLibrary();

class ScopedMailLibrary {
 public:
  explicit ScopedMailLibrary(MailLibrary& library);
  ~ScopedMailLibrary();
  ScopedMailLibrary(const ScopedMailLibrary&) = delete;
  ScopedMailLibrary& operator=(const ScopedMailLibrary&) = delete;

 private:
  MailLibrary* previous_;
};

// The loader calls the program makes.
HMODULE LoadLibraryA(const std::string& name);
bool FreeLibrary(HMODULE handle);

}  // namespace shell
