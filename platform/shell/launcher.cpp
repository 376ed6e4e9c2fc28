// The real launcher (xdg-open and programs from PATH, detached, with argument lists) and the
// recording double the tests install.
#include "platform/shell/launcher.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <system_error>

#include "platform/shell/ascii.h"

namespace shell {
namespace {

Launcher* g_installed = nullptr;

QStringList ToQt(const std::vector<std::string>& args) {
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  return list;
}

// An address such as "http://host" or "mailto:someone@host": a scheme of two or more letters,
// digits, '+', '-' or '.', starting with a letter, then ':'.
bool HasScheme(const std::string& file) {
  const auto colon = file.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(file[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = file[i];
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Arguments as a command line would split them (blanks, double quotes), with no expansion of
// any kind: the text never reaches a shell.
std::vector<std::string> SplitParams(const std::string& params) {
  std::vector<std::string> out;
  for (const QString& a : QProcess::splitCommand(QString::fromStdString(params)))
    out.push_back(a.toStdString());
  return out;
}

// Desktop calculators to try, in order, when no program is called "calc".
const char* const kCalculators[] = {"gnome-calculator", "kcalc",         "mate-calc",
                                    "galculator",       "qalculate-gtk", "xcalc"};

std::string FindProgramFor(Launcher& launcher, const std::string& name) {
  std::string found = launcher.FindProgram(name);
  if (found.empty() && name == "calc") {
    for (const char* calc : kCalculators) {
      found = launcher.FindProgram(calc);
      if (!found.empty()) break;
    }
  }
  return found;
}

// A program on PATH, found through its absolute entries only: an empty or relative entry
// would make the working directory (where the tables lie) a place programs are taken from.
QString FindOnPath(const QString& name) {
  QStringList dirs;
  for (const QString& dir : qEnvironmentVariable("PATH").split(u':'))
    if (dir.startsWith(u'/')) dirs << dir;
  if (dirs.isEmpty()) return {};
  return QStandardPaths::findExecutable(name, dirs);
}

}  // namespace

bool ProcessLauncher::Open(const std::string& target, const std::string& dir) {
  const QString opener = FindOnPath(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return false;
  return QProcess::startDetached(opener, {QString::fromStdString(target)},
                                 QString::fromStdString(dir));
}

bool ProcessLauncher::Start(const std::string& program, const std::vector<std::string>& args,
                            const std::string& dir) {
  return QProcess::startDetached(QString::fromStdString(program), ToQt(args),
                                 QString::fromStdString(dir));
}

std::string ProcessLauncher::FindProgram(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  return FindOnPath(QString::fromStdString(name)).toStdString();
}

bool RecordingLauncher::Open(const std::string& target, const std::string& dir) {
  requests.push_back({Request::kOpen, target, {}, dir});
  return succeed;
}

bool RecordingLauncher::Start(const std::string& program, const std::vector<std::string>& args,
                              const std::string& dir) {
  requests.push_back({Request::kStart, program, args, dir});
  return succeed;
}

std::string RecordingLauncher::FindProgram(const std::string& name) {
  const auto it = programs.find(name);
  return it == programs.end() ? std::string() : it->second;
}

Launcher& CurrentLauncher() {
  static ProcessLauncher desktop;
  return g_installed ? *g_installed : desktop;
}

ScopedLauncher::ScopedLauncher(Launcher& launcher) : previous_(g_installed) {
  g_installed = &launcher;
}

ScopedLauncher::~ScopedLauncher() { g_installed = previous_; }

int ShellExecute(QObject* /*owner*/, const std::string& verb, const std::string& file,
                 const std::string& params, const std::string& dir, int /*showCmd*/) {
  namespace fs = std::filesystem;
  if (!verb.empty() && AsciiLower(verb) != "open") return SE_ERR_NOASSOC;
  if (file.empty()) return ERROR_FILE_NOT_FOUND;
  Launcher& launcher = CurrentLauncher();

  if (HasScheme(file)) return launcher.Open(file, dir) ? kShellSuccess : SE_ERR_NOASSOC;

  // A bare name without an extension ("calc") names a program: only the search path is asked,
  // so a file of that name among the tables is never taken for it.
  if (file.find('/') == std::string::npos && file.find('.') == std::string::npos) {
    const std::string program = FindProgramFor(launcher, file);
    if (program.empty()) return ERROR_FILE_NOT_FOUND;
    return launcher.Start(program, SplitParams(params), dir) ? kShellSuccess : SE_ERR_ACCESSDENIED;
  }

  // A document: looked up in dir, else the working directory, and handed on as an absolute
  // path, so the handler never mistakes a name for one of its options.
  std::error_code ec;
  fs::path path(file);
  if (path.is_relative()) path = (dir.empty() ? fs::current_path(ec) : fs::path(dir)) / path;
  if (!ec && fs::exists(path, ec)) {
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return ERROR_FILE_NOT_FOUND;
    return launcher.Open(absolute.lexically_normal().string(), dir) ? kShellSuccess
                                                                    : SE_ERR_NOASSOC;
  }

  // A bare program name: started from the search path.
  if (file.find('/') != std::string::npos) return ERROR_FILE_NOT_FOUND;
  const std::string program = FindProgramFor(launcher, file);
  if (program.empty()) return ERROR_FILE_NOT_FOUND;
  return launcher.Start(program, SplitParams(params), dir) ? kShellSuccess : SE_ERR_ACCESSDENIED;
}

int ExecuteFile(const std::string& file, const std::string& params, const std::string& dir,
                int showCmd) {
  return ShellExecute(nullptr, "", file, params, dir, showCmd);
}

}  // namespace shell
