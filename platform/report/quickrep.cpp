// The report object's runs: one production at a time, shown in the preview window or sent
// to the printer, with waiting events let through while it runs.
#include "platform/report/quickrep.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include "platform/core/exceptions.h"
#include "platform/report/fonts.h"
#include "platform/report/pagination.h"
#include "platform/report/previewwindow.h"
#include "platform/report/printing.h"
#include "platform/ui/message.h"

namespace report {
namespace {

// Marks a run under way for as long as it lives.
class BusyGuard {
 public:
  explicit BusyGuard(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyGuard() { busy_ = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  bool& busy_;
};

// Lets waiting events through at the start of a run and then whenever this long has passed
// since the last time: often enough that the progress window keeps up and Cancel answers
// at once, rarely enough that a run does not spend its time there (each pass repaints the
// progress window, about a millisecond).
constexpr qint64 kEventPassMs = 40;

class EventPasses {
 public:
  EventPasses() {
    QCoreApplication::processEvents();
    clock_.start();
  }
  void Due() {
    if (clock_.elapsed() < kEventPassMs) return;
    QCoreApplication::processEvents();
    clock_.start();
  }

 private:
  QElapsedTimer clock_;
};

}  // namespace

QuickRep::QuickRep(QObject* owner, const QString& name)
    : QObject(owner),
      font_(ReportFont(QStringLiteral("Arial"), 10)),
      fontColor_(WindowTextColor()) {
  setObjectName(name);
}

QuickRep::~QuickRep() {
  if (preview_) preview_->close();
}

void QuickRep::SetFont(const QFont& font, const QColor& color) {
  font_ = font;
  fontColor_ = color;
}

std::vector<ReportBand*> QuickRep::Bands() const {
  std::vector<ReportBand*> bands;
  for (QObject* child : children())
    if (auto* band = qobject_cast<ReportBand*>(child)) bands.push_back(band);
  return bands;
}

ReportDocument QuickRep::Run(const std::function<bool(int)>& perRow) {
  EventPasses events;
  return ProduceReport(*this, [&](int rows) {
    events.Due();
    return !perRow || perRow(rows);
  });
}

ReportDocument QuickRep::Produce() {
  if (busy_) return {};
  BusyGuard guard(busy_);
  return Run({});
}

void QuickRep::Preview() {
  if (busy_) return;
  if (preview_) {
    preview_->showNormal();
    preview_->raise();
    preview_->activateWindow();
    return;
  }
  ReportDocument document;
  {
    BusyGuard guard(busy_);
    document = Run({});
  }
  if (document.pages.empty()) return;

  PreviewWindow window(std::move(document), printerSettings_);
  preview_ = &window;
  QEventLoop loop;
  connect(&window, &PreviewWindow::Closed, &loop, &QEventLoop::quit);
  connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
  connect(&window, &PreviewWindow::SettingsChanged, this,
          [this](const PrinterSettings& settings) { printerSettings_ = settings; });
  window.show();
  // Returns at once when the application has been told to quit meanwhile.
  if (window.isVisible()) loop.exec();
  preview_ = nullptr;
}

void QuickRep::Print() {
  if (busy_) return;
  if (printerSettings_.outputFileName.isEmpty() && !PrinterInstalled()) return;
  BusyGuard guard(busy_);
  std::unique_ptr<PrintProgress> progress;
  if (showProgress_) {
    progress = std::make_unique<PrintProgress>(ui::DialogOwner());
    progress->show();
  }
  auto cancelled = [&progress] { return progress && progress->Cancelled(); };
  // Each page goes to the printer as soon as it is laid out; nothing printed needs the page
  // count, so no page is kept.
  PrintJob job(printerSettings_, [&](int done) {
    if (progress) progress->SetPage(done, 0);
    return !cancelled();
  });
  EventPasses events;
  ProducePages(
      *this,
      [&](int rows) {
        events.Due();
        if (progress && job.Drawn() == 0 && rows % 50 == 0) progress->SetPreparing(rows);
        return !cancelled();
      },
      [&](ReportPage&& page) {
        events.Due();
        return !cancelled() && job.Take(page);
      });
  if (cancelled()) {
    job.Cancel();
    return;
  }
  if (job.Failed() || !job.Finish()) {
    if (cancelled()) return;  // during the last copies
    throw core::Exception(kPrintFailed);
  }
  if (progress) progress->SetPage(job.Drawn(), job.Drawn());
}

}  // namespace report
