// Classes-root key and value reads over the installed backend, and the in-memory backend.
#include "platform/shell/registry.h"

#include <algorithm>
#include <vector>

#include "platform/shell/ascii.h"
#include "platform/shell/xdg.h"

namespace shell {
namespace {

// Read when a default-constructed Registry is made, not at each call: that object keeps its
// backend even if another is installed later, so the backend must outlive it.
ClassesRootBackend* g_installed = nullptr;

// "a\\b\" -> "a\b": empty key names between separators name no key of their own.
std::string Normalize(const std::string& path) {
  std::string out;
  std::size_t start = 0;
  while (start <= path.size()) {
    // Without a further separator the end is clamped to the size, so the last name is still taken
    // and the next start ends the loop.
    const std::size_t end = std::min(path.find('\\', start), path.size());
    if (end > start) {
      if (!out.empty()) out += '\\';
      out.append(path, start, end - start);
    }
    start = end + 1;
  }
  return out;
}

std::string Fill(const char* pattern, const std::string& name) {
  std::string text = pattern;
  text.replace(text.find("%s"), 2, name);
  return text;
}

}  // namespace

void MemoryClassesRoot::AddKey(const std::string& path, KeyAccess access) {
  const std::string key = AsciiLower(Normalize(path));
  // For "a\b\c" this adds "a" and "a\b". Parents that already exist keep their access and values.
  for (std::size_t sep = key.find('\\'); sep != std::string::npos; sep = key.find('\\', sep + 1))
    keys_.try_emplace(key.substr(0, sep));
  keys_[key].access = access;
}

void MemoryClassesRoot::SetValue(const std::string& path, const std::string& name, RegValue value) {
  const std::string key = AsciiLower(Normalize(path));
  // Adding a key that exists would reset a Read key to Full.
  if (!keys_.count(key)) AddKey(key);
  keys_[key].values[AsciiLower(name)] = std::move(value);
}

void MemoryClassesRoot::SetString(const std::string& path, const std::string& name,
                                  const std::string& text) {
  SetValue(path, name, RegValue{RegType::Sz, text + '\0', true});
}

bool MemoryClassesRoot::OpenKey(const std::string& path, KeyAccess access) {
  const std::string key = AsciiLower(Normalize(path));
  // Counted before the lookup, so failed opens show up too, and the root under "".
  ++opens[key];
  if (key.empty()) return true;  // the root itself
  const auto it = keys_.find(key);
  if (it == keys_.end()) return false;
  return access == KeyAccess::Read || it->second.access == KeyAccess::Full;
}

std::optional<RegValue> MemoryClassesRoot::QueryValue(const std::string& path,
                                                      const std::string& name) {
  const auto key = keys_.find(AsciiLower(Normalize(path)));
  if (key == keys_.end()) return std::nullopt;
  const auto value = key->second.values.find(AsciiLower(name));
  if (value == key->second.values.end()) return std::nullopt;
  return value->second;
}

ClassesRootBackend& CurrentClassesRoot() {
  static XdgClassesRoot desktop;
  return g_installed ? *g_installed : desktop;
}

ScopedClassesRoot::ScopedClassesRoot(ClassesRootBackend& backend) : previous_(g_installed) {
  g_installed = &backend;
}

ScopedClassesRoot::~ScopedClassesRoot() { g_installed = previous_; }

Registry::Registry() : Registry(CurrentClassesRoot()) {}

Registry::Registry(ClassesRootBackend& backend) : backend_(backend) {}

Registry::~Registry() { CloseKey(); }

void Registry::SetRootKey(HKEY root) {
  // Setting the same root again leaves the open key open.
  if (root == root_) return;
  CloseKey();
  root_ = root;
}

bool Registry::OpenKey(const std::string& path, bool /*canCreate*/) {
  // Nothing is ever created: the associations belong to the desktop, not to the program.
  if (root_ != HKEY_CLASSES_ROOT) return false;
  std::string full;
  // With "text/html" open, "shell\open" becomes "text/html\shell\open", while "\.txt" becomes
  // ".txt". An empty path reopens the current key, or the root when none is open.
  if (!path.empty() && path.front() == '\\')
    full = path.substr(1);
  else
    full = current_ ? *current_ + '\\' + path : path;
  full = Normalize(full);
  // `current_` changes only after the backend agrees, which keeps the old key on failure.
  if (!backend_.OpenKey(full, KeyAccess::Full)) return false;
  current_ = std::move(full);
  return true;
}

void Registry::CloseKey() { current_.reset(); }

// Empty text stands for both no open key and the open root; HasCurrentKey tells them apart.
const std::string& Registry::CurrentPath() const {
  static const std::string none;
  return current_ ? *current_ : none;
}

std::string Registry::ReadString(const std::string& name) {
  if (!current_) return {};
  const std::optional<RegValue> value = backend_.QueryValue(*current_, name);
  // Size is tested before readability and type, so an empty value gives empty text whatever its
  // type and never raises.
  if (!value || value->data.empty()) return {};
  if (!value->readable) throw ERegistryException(Fill("Failed to get data for '%s'", name));
  if (value->type != RegType::Sz && value->type != RegType::ExpandSz)
    throw ERegistryException(Fill("Invalid data type for '%s'", name));
  // Data without a NUL is returned whole, since substr accepts npos as a length.
  return value->data.substr(0, value->data.find('\0'));
}

}  // namespace shell
