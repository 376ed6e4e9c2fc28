// Opening documents and addresses with the desktop's registered handler, and starting programs
// by name: the shell's "open" as the program uses it. Everything goes through a Launcher; the
// real one runs xdg-open or the program itself, detached, with an argument list (never a shell
// string); tests install a RecordingLauncher that only notes what would have run.
//
// Results follow the shell's convention: above 32 is success, 32 or less a failure code. Every
// failure is silent: nothing here shows a message.
#pragma once

#include <map>
#include <string>
#include <vector>

class QObject;

namespace shell {

// Show commands. The window manager places and sizes started programs, so only the value's
// presence in the call is kept.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

// Failure results, as the shell reports them.
constexpr int ERROR_FILE_NOT_FOUND = 2;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_NOASSOC = 31;
// What a successful open or start returns.
constexpr int kShellSuccess = 42;

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Hands a document path or an address to the handler the desktop registered for it.
  virtual bool Open(const std::string& target, const std::string& dir) = 0;
  // Starts the program at `program` (a full path) with `args`, detached, in `dir` (empty: the
  // working directory).
  virtual bool Start(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir) = 0;
  // The full path of an executable named `name` on the search path, or empty text.
  virtual std::string FindProgram(const std::string& name) = 0;
};

// The desktop: xdg-open for documents and addresses, PATH for programs.
class ProcessLauncher : public Launcher {
 public:
  bool Open(const std::string& target, const std::string& dir) override;
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::string& dir) override;
  std::string FindProgram(const std::string& name) override;
};

// Records every request and starts nothing. Programs "on the search path" are the ones a test
// names in `programs` (name -> full path); `succeed` false makes every open and start fail.
class RecordingLauncher : public Launcher {
 public:
  struct Request {
    enum Kind { kOpen, kStart } kind;
    std::string target;  // the document or address; for kStart the program's path
    std::vector<std::string> args;
    std::string dir;
    bool operator==(const Request&) const = default;
  };

  bool Open(const std::string& target, const std::string& dir) override;
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::string& dir) override;
  std::string FindProgram(const std::string& name) override;

  std::vector<Request> requests;
  std::map<std::string, std::string> programs;
  bool succeed = true;
};

// The launcher in use; a ProcessLauncher unless a ScopedLauncher is alive.
Launcher& CurrentLauncher();

// Installs a launcher for its lifetime and puts the previous one back afterwards.
class ScopedLauncher {
 public:
  explicit ScopedLauncher(Launcher& launcher);
  ~ScopedLauncher();
  ScopedLauncher(const ScopedLauncher&) = delete;
  ScopedLauncher& operator=(const ScopedLauncher&) = delete;

 private:
  Launcher* previous_;
};

// The shell's open. `verb` "open" or empty (the default action); `file` an address with a
// scheme ("http://...", "mailto:..."), a document, or a bare program name; `params` the
// program's arguments, split like a command line but never run through a shell; `dir` where a
// relative document is looked up and where a started program runs (empty: the working
// directory). `owner` and `showCmd` are accepted for the call's form; the desktop decides
// where windows go.
int ShellExecute(QObject* owner, const std::string& verb, const std::string& file,
                 const std::string& params, const std::string& dir, int showCmd);

// Carries out a file's default action: a bare name without an extension starts the program of
// that name on the search path (never a file of that name in `dir` or the working directory);
// any other document that exists (in `dir`, else the working directory) opens with its
// registered handler, and a name with an extension that is no document there starts the
// program of that name on the search path. "calc" falls back to the desktop's calculator when no
// program of that name is installed. Returns the shell's result; failures show nothing.
int ExecuteFile(const std::string& file, const std::string& params, const std::string& dir,
                int showCmd);

}  // namespace shell
