#include "report/quickrep.h"

#include <QApplication>
#include <QEventLoop>

#include "core/exceptions.h"
#include "report/fonts.h"
#include "report/pagination.h"
#include "report/previewwindow.h"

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
  return ProduceReport(*this, [&perRow](int rows) {
    QCoreApplication::processEvents();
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
    progress = std::make_unique<PrintProgress>();
    progress->show();
  }
  const ReportDocument document = Run([&progress](int rows) {
    if (!progress) return true;
    if (rows % 50 == 0) progress->SetPreparing(rows);
    return !progress->Cancelled();
  });
  if (progress && progress->Cancelled()) return;
  if (!PrintPages(document, printerSettings_, progress.get()) && !document.pages.empty() &&
      !(progress && progress->Cancelled()))
    throw core::Exception(kPrintFailed);
}

}  // namespace report
