// The application object: creates and owns the program's forms, runs the message loop, and
// is the default error handler that every event handler runs under.
//
//   ui::App().Initialize();
//   ui::App().CreateForm(mainForm);   // the first form created is the main form
//   ui::App().Run();                  // shows it; returns after Terminate
//
// Handlers are wired with ui::Connect (or wrapped in ui::Guarded) so that an exception never
// reaches Qt: it is shown by Application::HandleException and the program goes on.
#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace ui {

class Form;

class Application {
 public:
  static Application& Instance();

  // Start-up hooks: font substitutes for the names the form definitions use, the installed
  // fonts listed and the session bus connected on threads of their own, the style
  // (ui/style.h), one thread for painting, and the loop ends only through Terminate (never
  // because the last window closed).
  void Initialize();

  // Returns once the font list and the bus connection that Initialize started, and the font
  // configuration ProgramMain started reading, are done. Those threads read the process
  // environment (fontconfig's settings, the bus address), so whatever changes the environment
  // (setenv) must wait for this first: getenv beside setenv can crash.
  void WaitForStartThreads();

  // Stores the new form in `variable` before the form's constructor runs (code inside the
  // constructor may already reach the form through it), constructs it, and makes the first
  // form so created the main form. If construction throws, `variable` is cleared, the
  // storage freed and the exception passed on.
  template <class T>
  void CreateForm(T*& variable);

  // Shows the main form and processes events until Terminate; returns at once (after
  // showing it) when Terminate came first.
  void Run();
  // Posts the end of the message loop; closes nothing. The loop ends when it reaches it.
  void Terminate();
  bool Terminated() const { return terminated_; }

  Form* MainForm() const { return main_; }
  const std::vector<Form*>& Forms() const { return forms_; }
  // Destroys every form, newest first (program end; tests between cases). Resets the main
  // form and the terminated flag.
  void DestroyForms();

  // The program file's name up to its first period, the first letter upper case and every
  // later letter lower case: "fernbook" gives "Fernbook".
  QString Title() const;
  static QString TitleFromFileName(const QString& fileName);

  // The default error handler: the message in a box with the error icon, titled with
  // Title(), a period added only when the message's last character sorts after ".".
  void HandleException(const std::exception& e);
  static QString ErrorBoxText(const std::string& message);

  // Forms report their activation here; OnActivate runs only when the focus comes from
  // another form of the program.
  Form* LastActiveForm() const { return lastActive_; }
  void NoteActivated(Form* form);
  void NoteDestroyed(Form* form);

 private:
  Application() = default;
  void Adopt(Form* form, void (*destroy)(Form*));

  std::vector<Form*> forms_;
  std::vector<void (*)(Form*)> destroyers_;
  Form* main_ = nullptr;
  Form* lastActive_ = nullptr;
  bool terminated_ = false;
  bool inLoop_ = false;
};

Application& App();

// Runs fn; an exception is handed to App().HandleException. Returns whether fn finished.
bool Guarded(const std::function<void()>& fn) noexcept;

// connect() for event handlers: the handler runs under the default error handler. Signal
// arguments are not passed on.
//   ui::Connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
template <class Sender, class Signal, class Fn>
QMetaObject::Connection Connect(Sender* sender, Signal signal, const QObject* context, Fn fn) {
  return QObject::connect(sender, signal, context, [fn = std::move(fn)]() { Guarded(fn); });
}

// The last-resort start-up handler's text: "Exception <class> in module <module> at
// <address>." and, on a second line, the message with a period added when it has none.
// The class name is core::Exception::ClassName(), or "Exception" for other errors.
QString StartupErrorText(const std::exception& e, const QString& module, const void* address);

// A program's main block: makes the QApplication (unless one exists), runs `body` (Initialize,
// CreateForm..., Run), destroys the forms newest first and returns 0. When `body` throws, the
// last-resort handler writes the error to standard error, shows it in a box titled "Application
// Error" and the result is 1.
//
// Before it makes the QApplication it starts reading the font configuration on a thread of
// its own, where the environment and the locale will stay as they are (see the .cpp): from
// then on nothing may change the environment until WaitForStartThreads returns.
int ProgramMain(int argc, char* argv[], const std::function<void()>& body);

// Whether this process's ProgramMain started reading the font configuration before the
// QApplication existed.
bool FontConfigurationReadAside();

template <class T>
void Application::CreateForm(T*& variable) {
  static_assert(std::is_base_of_v<Form, T>, "CreateForm makes forms");
  void* storage = ::operator new(sizeof(T));
  variable = static_cast<T*>(storage);
  T* form = nullptr;
  try {
    form = ::new (storage) T();
  } catch (...) {
    variable = nullptr;
    ::operator delete(storage);
    throw;
  }
  Adopt(form, [](Form* f) {
    T* t = static_cast<T*>(f);
    t->~T();
    ::operator delete(static_cast<void*>(t));
  });
}

}  // namespace ui
