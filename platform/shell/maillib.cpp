// The mail-library probe over the desktop's mailto handler, and its in-memory double.
#include "platform/shell/maillib.h"

#include "platform/shell/ascii.h"
#include "platform/shell/xdg.h"

namespace shell {
namespace {

// Null means the desktop's own library answers. LoadLibraryA and FreeLibrary look this pointer up
// on every call, so a handle has to be freed while the library that gave it is still the current
// one. The pointer owns nothing.
MailLibrary* g_installed = nullptr;

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return AsciiLower(a) == AsciiLower(b);
}

}  // namespace

HMODULE XdgMailLibrary::Load(const std::string& name) {
  if (!SameNameIgnoringCase(name, kMailLibraryName)) return 0;
  if (!xdg::DefaultApplication("x-scheme-handler/mailto")) return 0;
  // Each load gets a handle of its own, 0x10000 and then 0x10001, well above the 32 that callers
  // compare with.
  const HMODULE handle = next_++;
  loaded_.insert(handle);
  return handle;
}

bool XdgMailLibrary::Free(HMODULE handle) {
  const auto it = loaded_.find(handle);
  if (it == loaded_.end()) return false;
  loaded_.erase(it);
  return true;
}

HMODULE MemoryMailLibrary::Load(const std::string& name) {
  ++loads;
  if (!loadable || !SameNameIgnoringCase(name, kMailLibraryName)) return 0;
  ++held;
  return handle;
}

bool MemoryMailLibrary::Free(HMODULE h) {
  // Every load returns the same handle, so two loads take two frees; a third is refused and `held`
  // stays at 0.
  if (h != handle || held == 0) return false;
  ++frees;
  --held;
  return true;
}

MailLibrary& CurrentMailLibrary() {
  static XdgMailLibrary desktop;
  return g_installed ? *g_installed : desktop;
}

// Nested scopes must end in reverse order, or an earlier library is put back too soon.
ScopedMailLibrary::ScopedMailLibrary(MailLibrary& library) : previous_(g_installed) {
  g_installed = &library;
}

ScopedMailLibrary::~ScopedMailLibrary() { g_installed = previous_; }

HMODULE LoadLibraryA(const std::string& name) { return CurrentMailLibrary().Load(name); }

bool FreeLibrary(HMODULE handle) { return CurrentMailLibrary().Free(handle); }

}  // namespace shell
