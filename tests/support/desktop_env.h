// A throw-away desktop for tests: a temporary directory holding XDG config and data dirs (with
// the system's MIME database linked in, so extensions still resolve), mimeapps.list and
// .desktop files written by the test, and a bin directory put first on PATH for recording
// scripts. The environment is put back when the fixture goes.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class ScopedEnv {
 public:
  ~ScopedEnv() {
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  void Set(const std::string& name, const std::string& value) {
    Save(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Save(name);
    unsetenv(name.c_str());
  }

 private:
  void Save(const std::string& name) {
    if (saved_.count(name)) return;
    const char* v = std::getenv(name.c_str());
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

inline void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DesktopEnv {
 public:
  DesktopEnv() {
    // Found before the data dirs are redirected.
    const QString mime =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, "mime/mime.cache");
    root_ = dir_.path().toStdString();
    std::filesystem::create_directories(root_ + "/data");
    if (!mime.isEmpty())
      std::filesystem::create_directory_symlink(QFileInfo(mime).absolutePath().toStdString(),
                                                root_ + "/data/mime");
    env_.Set("HOME", root_ + "/home");
    env_.Set("XDG_CONFIG_HOME", root_ + "/config");
    env_.Set("XDG_CONFIG_DIRS", root_ + "/etc");
    env_.Set("XDG_DATA_HOME", root_ + "/local");
    env_.Set("XDG_DATA_DIRS", root_ + "/data");
    env_.Unset("XDG_CURRENT_DESKTOP");
  }

  const std::string& Root() const { return root_; }
  ScopedEnv& Env() { return env_; }

  // Files by their place: "config/mimeapps.list", "data/applications/x.desktop", ...
  void Write(const std::string& relative, const std::string& text) {
    WriteFile(root_ + "/" + relative, text);
  }

  void AddApplication(const std::string& id, const std::string& exec,
                      const std::string& dir = "data/applications") {
    Write(dir + "/" + id,
          "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec + "\n");
  }

  // A registered web browser and, on request, a mail program.
  void RegisterBrowser() {
    AddApplication("browser.desktop", "webbrowser %u");
    Write("config/mimeapps.list",
          "[Default Applications]\ntext/html=browser.desktop\n" + mailLine_);
    browser_ = true;
  }
  void RegisterMail() {
    AddApplication("mail.desktop", "mailer %u");
    mailLine_ = "x-scheme-handler/mailto=mail.desktop\n";
    Write("config/mimeapps.list", std::string("[Default Applications]\n") +
                                      (browser_ ? "text/html=browser.desktop\n" : "") + mailLine_);
  }

  // An executable in bin/ (first on PATH after UseBin) that appends each argument, one per
  // line, and then "--" to <name>.log, written whole so a reader never sees half of it.
  std::string AddRecorder(const std::string& name) {
    const std::string bin = root_ + "/bin";
    const std::string log = LogPath(name);
    WriteFile(bin + "/" + name,
              "#!/bin/sh\n"
              "{ cat '" +
                  log +
                  "' 2>/dev/null; printf 'cwd=%s\\n' \"$PWD\";"
                  " for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo --; } > '" +
                  log +
                  ".part'\n"
                  "mv '" +
                  log + ".part' '" + log + "'\n");
    std::filesystem::permissions(bin + "/" + name, std::filesystem::perms::owner_all);
    if (!binOnPath_) {
      const char* path = std::getenv("PATH");
      env_.Set("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
      binOnPath_ = true;
    }
    return bin + "/" + name;
  }
  std::string LogPath(const std::string& name) const { return root_ + "/" + name + ".log"; }

  // The recorder's log once it holds `calls` calls, or what it holds after a minute (a cap
  // against a hang: a loaded machine may take its time to start the recorder).
  std::string WaitForLog(const std::string& name, int calls = 1) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
      text = ReadFile(LogPath(name));
      int seen = 0;
      for (std::size_t p = text.find("--\n"); p != std::string::npos; p = text.find("--\n", p + 3))
        ++seen;
      if (seen >= calls) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }

 private:
  QTemporaryDir dir_;
  std::string root_;
  ScopedEnv env_;
  std::string mailLine_;
  bool browser_ = false;
  bool binOnPath_ = false;
};

}  // namespace testsupport
