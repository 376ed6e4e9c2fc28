// The desktop's own file associations (freedesktop.org): which application opens a MIME type
// or an address scheme, from mimeapps.list and .desktop files, and the classes-root backend
// that answers the program's registry reads from them.
//
// Everything is read afresh from the environment (XDG_CONFIG_HOME, XDG_CONFIG_DIRS,
// XDG_DATA_HOME, XDG_DATA_DIRS, XDG_CURRENT_DESKTOP, HOME) and the files at each call; nothing is
// cached, so an application installed while the program runs is seen by the next lookup.
// Broken or unreadable files count as holding no associations.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/shell/registry.h"

namespace shell::xdg {

// The mimeapps.list files in the order they take precedence.
std::vector<std::string> MimeAppsLists();

// The directories holding .desktop files, in the order they take precedence.
std::vector<std::string> ApplicationDirs();

struct DesktopEntry {
  std::string path;  // the .desktop file
  std::string exec;  // its Exec line, as written
};

// The application registered for `mimeType` (a MIME type such as "text/html", or
// "x-scheme-handler/<scheme>" for addresses), looked up as xdg-mime does: the first installed
// entry of [Default Applications] across the lists in order; else, folder by folder in the
// same order, the first installed one that the folder's lists add ([Added Associations]) or
// that its desktop files register (mimeinfo.cache in an applications folder), unless a
// [Removed Associations] of that folder or of one before it removes it. An entry counts as
// installed when its .desktop file exists, is not Hidden and has a non-empty Exec.
std::optional<DesktopEntry> DefaultApplication(const std::string& mimeType);

}  // namespace shell::xdg

namespace shell {

// The classes root answered from the desktop's associations:
//  - "\.ext" exists when shared-mime-info knows the extension; its default value (REG_SZ) is
//    the MIME type ("\.html" -> "text/html"). An extension has no shell\open\command of its own.
//  - "\<mime>" exists when the MIME type is known or has an application; "\<mime>\shell",
//    "\<mime>\shell\open" and "\<mime>\shell\open\command" exist when the type has a default
//    application (xdg::DefaultApplication), and the command key's default value (REG_SZ) is
//    that application's Exec line.
//  - Nothing else exists. Every key that exists opens with full access: the program only reads.
class XdgClassesRoot : public ClassesRootBackend {
 public:
  bool OpenKey(const std::string& path, KeyAccess access) override;
  std::optional<RegValue> QueryValue(const std::string& path, const std::string& name) override;
};

}  // namespace shell
