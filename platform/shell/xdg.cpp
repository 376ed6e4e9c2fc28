// The desktop's associations in xdg-mime's lookup order (mimeapps.list defaults, added
// associations, mimeinfo.cache), .desktop files, and the classes root answered from them.
#include "platform/shell/xdg.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/shell/ascii.h"

namespace shell::xdg {
namespace {

namespace fs = std::filesystem;

// Association files are a few kilobytes; anything far larger is not one and is read no
// further than this.
constexpr std::size_t kMaxFileBytes = 1 << 20;

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= s.size()) {
    const std::size_t end = std::min(s.find(sep, start), s.size());
    parts.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A base directory from its variable, else the default below HOME. Relative paths are invalid
// in these variables and are ignored.
std::string HomeDir(const char* var, const char* belowHome) {
  const std::string v = Env(var);
  if (!v.empty() && v.front() == '/') return v;
  const std::string home = Env("HOME");
  return home.empty() ? std::string() : home + belowHome;
}

std::vector<std::string> DirList(const char* var, const char* fallback) {
  std::string v = Env(var);
  if (v.empty()) v = fallback;
  std::vector<std::string> dirs;
  for (const std::string& d : Split(v, ':'))
    if (!d.empty() && d.front() == '/') dirs.push_back(d);
  return dirs;
}

// The groups of an ini-style file: group -> key -> value. Lines that are neither a group
// header nor key=value are skipped.
using IniFile = std::map<std::string, std::map<std::string, std::string>>;

IniFile ReadIni(const std::string& path, bool lowerKeys) {
  IniFile ini;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return ini;
  std::ifstream in(path, std::ios::binary);
  std::string text(kMaxFileBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  std::string group;
  for (std::string line : Split(text, '\n')) {
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      group = close == std::string::npos ? std::string() : line.substr(1, close - 1);
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos || group.empty()) continue;
    std::string key = Trim(line.substr(0, eq));
    if (lowerKeys) key = AsciiLower(key);
    // The first occurrence of a key in a group is the one that counts.
    ini[group].try_emplace(key, Trim(line.substr(eq + 1)));
  }
  return ini;
}

// A desktop file ID names a file directly in an applications directory; anything that could
// lead elsewhere is refused.
bool ValidDesktopId(const std::string& id) {
  return id.size() > 8 && id.ends_with(".desktop") && id.find('/') == std::string::npos &&
         id.find('\0') == std::string::npos;
}

std::optional<DesktopEntry> FindDesktopEntry(const std::string& id) {
  if (!ValidDesktopId(id)) return std::nullopt;
  for (const std::string& dir : ApplicationDirs()) {
    const std::string path = dir + "/" + id;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    // The first file found under an ID is the one in force, usable or not.
    const IniFile ini = ReadIni(path, false);
    const auto group = ini.find("Desktop Entry");
    if (group == ini.end()) return std::nullopt;
    const auto hidden = group->second.find("Hidden");
    if (hidden != group->second.end() && hidden->second == "true") return std::nullopt;
    const auto exec = group->second.find("Exec");
    if (exec == group->second.end() || exec->second.empty()) return std::nullopt;
    return DesktopEntry{path, exec->second};
  }
  return std::nullopt;
}

}  // namespace

namespace {

// A folder that association files are looked up in, in the order they take precedence: the
// configuration folders, then the applications folders, which also hold the desktop files'
// own registrations (mimeinfo.cache).
struct AssociationDir {
  std::string dir;
  bool applications;
};

std::vector<AssociationDir> AssociationDirs() {
  std::vector<AssociationDir> dirs;
  if (std::string d = HomeDir("XDG_CONFIG_HOME", "/.config"); !d.empty())
    dirs.push_back({d, false});
  for (const std::string& d : DirList("XDG_CONFIG_DIRS", "/etc/xdg")) dirs.push_back({d, false});
  for (const std::string& d : ApplicationDirs()) dirs.push_back({d, true});
  return dirs;
}

// The mimeapps.list files of one folder, the desktop-specific ones first.
std::vector<std::string> ListsIn(const std::string& dir) {
  std::vector<std::string> lists;
  for (const std::string& d : Split(Env("XDG_CURRENT_DESKTOP"), ':'))
    if (!d.empty() && d.find('/') == std::string::npos)
      lists.push_back(dir + "/" + AsciiLower(d) + "-mimeapps.list");
  lists.push_back(dir + "/mimeapps.list");
  return lists;
}

// The desktop file IDs a group of an association file lists for the type.
std::vector<std::string> Listed(const IniFile& ini, const char* group, const std::string& mime) {
  std::vector<std::string> ids;
  const auto g = ini.find(group);
  if (g == ini.end()) return ids;
  const auto entry = g->second.find(mime);
  if (entry == g->second.end()) return ids;
  for (const std::string& id : Split(entry->second, ';'))
    if (std::string t = Trim(id); !t.empty()) ids.push_back(t);
  return ids;
}

}  // namespace

std::vector<std::string> MimeAppsLists() {
  std::vector<std::string> lists;
  for (const AssociationDir& d : AssociationDirs())
    for (std::string& list : ListsIn(d.dir)) lists.push_back(std::move(list));
  return lists;
}

std::vector<std::string> ApplicationDirs() {
  std::vector<std::string> dirs;
  if (std::string d = HomeDir("XDG_DATA_HOME", "/.local/share"); !d.empty())
    dirs.push_back(d + "/applications");
  for (const std::string& d : DirList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
    dirs.push_back(d + "/applications");
  return dirs;
}

std::optional<DesktopEntry> DefaultApplication(const std::string& mimeType) {
  const std::string mime = AsciiLower(mimeType);
  const std::vector<AssociationDir> dirs = AssociationDirs();
  std::vector<std::vector<IniFile>> lists;  // per folder
  for (const AssociationDir& d : dirs) {
    lists.emplace_back();
    for (const std::string& path : ListsIn(d.dir)) lists.back().push_back(ReadIni(path, true));
  }

  // A default set in any list wins over every association.
  for (const auto& folder : lists)
    for (const IniFile& list : folder)
      for (const std::string& id : Listed(list, "Default Applications", mime))
        if (auto app = FindDesktopEntry(id)) return app;

  // Then the associations, folder by folder: those a list adds, then those the folder's
  // desktop files register (mimeinfo.cache), leaving out every one that a list of this folder
  // or of one before it removes.
  std::vector<std::string> removed;
  auto isRemoved = [&removed](const std::string& id) {
    return std::find(removed.begin(), removed.end(), id) != removed.end();
  };
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    std::vector<std::string> candidates;
    for (const IniFile& list : lists[i])
      for (std::string& id : Listed(list, "Added Associations", mime))
        candidates.push_back(std::move(id));
    for (const IniFile& list : lists[i])
      for (std::string& id : Listed(list, "Removed Associations", mime))
        removed.push_back(std::move(id));
    if (dirs[i].applications) {
      const IniFile cache = ReadIni(dirs[i].dir + "/mimeinfo.cache", true);
      for (std::string& id : Listed(cache, "MIME Cache", mime)) candidates.push_back(std::move(id));
    }
    for (const std::string& id : candidates)
      if (!isRemoved(id))
        if (auto app = FindDesktopEntry(id)) return app;
  }
  return std::nullopt;
}

}  // namespace shell::xdg

namespace shell {
namespace {

std::vector<std::string> KeyNames(const std::string& path) {
  std::vector<std::string> names;
  for (const std::string& n : xdg::Split(path, '\\'))
    if (!n.empty()) names.push_back(AsciiLower(n));
  return names;
}

// The MIME type shared-mime-info gives files with this extension, or empty text.
std::string MimeForExtension(const std::string& ext) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString("x" + ext),
                                                         QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return {};
  return type.name().toStdString();
}

bool KnownMime(const std::string& mime) {
  return QMimeDatabase().mimeTypeForName(QString::fromStdString(mime)).isValid();
}

// "<mime>\shell", "<mime>\shell\open" or "<mime>\shell\open\command".
bool IsShellPath(const std::vector<std::string>& names) {
  static const char* const tail[] = {"shell", "open", "command"};
  if (names.size() < 2 || names.size() > 4) return false;
  for (std::size_t i = 1; i < names.size(); ++i)
    if (names[i] != tail[i - 1]) return false;
  return true;
}

}  // namespace

bool XdgClassesRoot::OpenKey(const std::string& path, KeyAccess /*access*/) {
  const std::vector<std::string> names = KeyNames(path);
  if (names.empty()) return true;  // the root itself
  const std::string& first = names.front();
  if (first.front() == '.') return names.size() == 1 && !MimeForExtension(first).empty();
  if (first.find('/') == std::string::npos) return false;
  if (names.size() == 1) return KnownMime(first) || xdg::DefaultApplication(first).has_value();
  return IsShellPath(names) && xdg::DefaultApplication(first).has_value();
}

std::optional<RegValue> XdgClassesRoot::QueryValue(const std::string& path,
                                                   const std::string& name) {
  if (!name.empty()) return std::nullopt;
  const std::vector<std::string> names = KeyNames(path);
  if (names.size() == 1 && names.front().front() == '.') {
    const std::string mime = MimeForExtension(names.front());
    if (mime.empty()) return std::nullopt;
    return RegValue{RegType::Sz, mime + '\0', true};
  }
  if (names.size() == 4 && names.front().find('/') != std::string::npos && IsShellPath(names)) {
    const auto app = xdg::DefaultApplication(names.front());
    if (!app) return std::nullopt;
    return RegValue{RegType::Sz, app->exec + '\0', true};
  }
  return std::nullopt;
}

}  // namespace shell
