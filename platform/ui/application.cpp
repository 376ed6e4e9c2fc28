// The application object: forms created and owned, the message loop, the title, and the
// default and last-resort error boxes.
#include "platform/ui/application.h"

#include <fontconfig/fontconfig.h>
#include <langinfo.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QThreadPool>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/exceptions.h"
#include "platform/db/table.h"
#include "platform/ui/form.h"
#include "platform/ui/message.h"
#include "platform/ui/style.h"

namespace ui {

namespace {

// The form definitions name fonts of the original desktop; these find the system's sans
// faces (scripts/setup installs Liberation Sans and DejaVu Sans).
void InstallFontSubstitutes() {
  const QStringList sans = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                            QStringLiteral("Sans Serif")};
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
  QFont::insertSubstitutions(QStringLiteral("Arial"), sans);
}

// Qt's raster engine hands any fill of more than about a hundred scan lines (the tab page's
// frame, a grid's column line) to the global thread pool, which starts a thread per core for
// it on the first paint. The program runs nothing else on that pool; one thread keeps the
// pixels the same without starting and waking a dozen threads for a frame.
void LimitPaintThreads() { QThreadPool::globalInstance()->setMaxThreadCount(1); }

// fontconfig reads its configuration files (milliseconds, more with many fonts) before Qt can
// list a font, and Qt can list fonts only once the application object has connected to the
// display. Reading the configuration on a thread as the program starts overlaps it with that
// connection. The thread reads the environment and the locale, so neither may change under
// it. Qt's constructor sets the locale from the environment, so that is done here first and
// Qt's call sets the same again; Qt goes on to force a UTF-8 character set where the locale
// has another, and its display connection removes a launcher's start-up id or activation
// token from the environment. A start where either would happen reads the configuration
// later, with the font list.
std::mutex configMutex;
std::thread configThread;
bool configReadAside = false;

void ReadFontConfigurationAside() {
  if (std::getenv("DESKTOP_STARTUP_ID") != nullptr ||
      std::getenv("XDG_ACTIVATION_TOKEN") != nullptr)
    return;
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || (qstricmp(codeset, "UTF-8") != 0 && qstricmp(codeset, "utf8") != 0))
    return;
  const std::lock_guard lock(configMutex);
  configThread = std::thread([] { FcInit(); });
  configReadAside = true;
}

void WaitForFontConfiguration() {
  const std::lock_guard lock(configMutex);
  if (configThread.joinable()) configThread.join();
}

// Qt lists every installed font the first time a text is measured (2 ms and more, and the
// configuration read first where that was not done aside), while the main window's first
// widgets wait for the display and the session bus. Listing the fonts on a thread of their
// own lets the waits overlap; Qt's font database locks itself, so a text measured meanwhile
// waits for the list. The thread ends before the application object goes (its post
// routines run before the platform's end).
std::thread& FontListThread() {
  static std::thread thread;
  return thread;
}

// The menu bar's constructor connects to the session bus and waits for it, which where no bus
// is set means starting dbus-launch (10 ms and more). Connecting from a thread of its own as
// the program starts lets the main thread make the window's tables, platform window and first
// widgets meanwhile; the connection is Qt's one session bus connection, which the menu bar
// then finds made.
std::thread& BusThread() {
  static std::thread thread;
  return thread;
}

void JoinStartThreads() {
  if (FontListThread().joinable()) FontListThread().join();
  if (BusThread().joinable()) BusThread().join();
  WaitForFontConfiguration();
}

void StartAside() {
  if (qApp == nullptr || FontListThread().joinable()) return;
  FontListThread() = std::thread([] {
    WaitForFontConfiguration();
    QFontDatabase::families();
  });
  BusThread() = std::thread([] { QDBusConnection::sessionBus(); });
  qAddPostRoutine(JoinStartThreads);
}

// A code address inside the start-up's catch, for the last-resort box.
[[gnu::noinline]] const void* CatchAddress() { return __builtin_return_address(0); }

}  // namespace

Application& Application::Instance() {
  static Application app;
  return app;
}

Application& App() { return Application::Instance(); }

void Application::WaitForStartThreads() { JoinStartThreads(); }

bool FontConfigurationReadAside() {
  const std::lock_guard lock(configMutex);
  return configReadAside;
}

void Application::Initialize() {
  InstallFontSubstitutes();
  StartAside();
  LimitPaintThreads();
  InstallStyle();
  if (qApp != nullptr) QApplication::setQuitOnLastWindowClosed(false);
  // A loop stopped halfway (an error in a handler) keeps its table file open for reading,
  // which would block other programs' writes while this one waits for the user.
  if (QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance())
    QObject::connect(events, &QAbstractEventDispatcher::aboutToBlock,
                     [] { db::Table::EndOpenReads(); });
}

void Application::Adopt(Form* form, void (*destroy)(Form*)) {
  forms_.push_back(form);
  destroyers_.push_back(destroy);
  if (main_ == nullptr) main_ = form;
}

void Application::Run() {
  if (main_ == nullptr) return;
  main_->show();
  main_->activateWindow();
  if (terminated_) return;
  inLoop_ = true;
  QApplication::exec();
  inLoop_ = false;
}

void Application::Terminate() {
  terminated_ = true;
  if (qApp == nullptr) return;
  QMetaObject::invokeMethod(
      qApp,
      [this] {
        if (inLoop_) QCoreApplication::exit(0);
      },
      Qt::QueuedConnection);
}

void Application::DestroyForms() {
  while (!forms_.empty()) {
    Form* form = forms_.back();
    void (*destroy)(Form*) = destroyers_.back();
    forms_.pop_back();
    destroyers_.pop_back();
    if (form == main_) main_ = nullptr;
    destroy(form);
  }
  main_ = nullptr;
  lastActive_ = nullptr;
  terminated_ = false;
}

QString Application::TitleFromFileName(const QString& fileName) {
  QString title = fileName.section(QLatin1Char('.'), 0, 0);
  if (title.isEmpty()) return title;
  return title.left(1).toUpper() + title.mid(1).toLower();
}

QString Application::Title() const {
  if (qApp == nullptr) return {};
  return TitleFromFileName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

QString Application::ErrorBoxText(const std::string& message) {
  std::string text = message;
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return QString::fromStdString(text);
}

void Application::HandleException(const std::exception& e) {
  ShowMessage(MsgIcon::Error, Title(), ErrorBoxText(e.what()));
}

void Application::NoteActivated(Form* form) {
  if (form == lastActive_) return;  // back from another program, or from a message box
  lastActive_ = form;
  if (form->OnActivate) Guarded(form->OnActivate);
}

void Application::NoteDestroyed(Form* form) {
  if (lastActive_ == form) lastActive_ = nullptr;
  if (main_ == form) main_ = nullptr;
  for (std::size_t i = 0; i < forms_.size(); ++i) {
    if (forms_[i] == form) {
      forms_.erase(forms_.begin() + static_cast<std::ptrdiff_t>(i));
      destroyers_.erase(destroyers_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
}

bool Guarded(const std::function<void()>& fn) noexcept {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    App().HandleException(e);
  } catch (...) {
    App().HandleException(core::Exception("Unknown exception"));
  }
  return false;
}

QString StartupErrorText(const std::exception& e, const QString& module, const void* address) {
  const auto* ours = dynamic_cast<const core::Exception*>(&e);
  const QString className = QString::fromLatin1(ours != nullptr ? ours->ClassName() : "Exception");
  const QString where =
      QStringLiteral("%1").arg(reinterpret_cast<quintptr>(address),
                               static_cast<int>(sizeof(void*) * 2), 16, QLatin1Char('0'));
  QString message = QString::fromUtf8(e.what());
  if (!message.endsWith(QLatin1Char('.'))) message += QLatin1Char('.');
  return QStringLiteral("Exception %1 in module %2 at %3.\n%4")
      .arg(className, module, where.toUpper(), message);
}

int ProgramMain(int argc, char* argv[], const std::function<void()>& body) {
  std::unique_ptr<QApplication> qapp;
  if (qApp == nullptr) {
    ReadFontConfigurationAside();
    qapp = std::make_unique<QApplication>(argc, argv);
  }
  int code = 0;
  const auto lastResort = [&](const std::exception& e) {
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString text = StartupErrorText(e, module, CatchAddress());
    std::fprintf(stderr, "Application Error\n%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    ShowMessage(MsgIcon::Error, QStringLiteral("Application Error"), text);
    code = 1;
  };
  try {
    body();
  } catch (const std::exception& e) {
    lastResort(e);
  } catch (...) {
    lastResort(core::Exception("Unknown exception"));
  }
  App().DestroyForms();
  WaitForFontConfiguration();
  return code;
}

}  // namespace ui
