// Printing: choosing and setting up the printer, print jobs spooled to a PDF file that goes
// to the CUPS queue only when complete, and the "Printing progress" window.
#include "platform/report/printing.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <malloc.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <algorithm>

namespace report {

bool PrinterInstalled() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

QString ChosenPrinter(const PrinterSettings& settings) {
  const QStringList names = QPrinterInfo::availablePrinterNames();
  if (names.isEmpty()) return {};
  if (!settings.printerName.isEmpty() && names.contains(settings.printerName))
    return settings.printerName;
  const QString fallback = QPrinterInfo::defaultPrinterName();
  return names.contains(fallback) ? fallback : names.first();
}

bool SetUpPrinter(QPrinter& printer, const PrinterSettings& settings, QSizeF pageSize) {
  if (!settings.outputFileName.isEmpty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(settings.outputFileName);
  } else {
    const QString name = ChosenPrinter(settings);
    if (name.isEmpty()) return false;
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(name);
  }
  printer.setFullPage(true);
  printer.setPageSize(
      QPageSize(pageSize / 10.0, QPageSize::Millimeter, {}, QPageSize::FuzzyOrientationMatch));
  printer.setPageOrientation(settings.orientation);
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  printer.setCopyCount(std::max(1, settings.copies));
  printer.setDuplex(settings.duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
  if (settings.firstPage > 0 || settings.lastPage > 0) {
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(std::max(1, settings.firstPage),
                      settings.lastPage > 0 ? settings.lastPage : std::max(1, settings.firstPage));
  } else {
    printer.setPrintRange(QPrinter::AllPages);
  }
  return true;
}

PrinterSettings SettingsFromPrinter(const QPrinter& printer) {
  PrinterSettings s;
  if (printer.outputFormat() == QPrinter::PdfFormat)
    s.outputFileName = printer.outputFileName();
  else
    s.printerName = printer.printerName();
  s.copies = std::max(1, printer.copyCount());
  if (printer.printRange() == QPrinter::PageRange) {
    s.firstPage = printer.fromPage();
    s.lastPage = printer.toPage();
  }
  s.orientation = printer.pageLayout().orientation();
  s.duplex = printer.duplex() != QPrinter::DuplexNone;
  return s;
}

namespace {

// Draws `page` on the printer's current page at true size; a page that the paper cannot
// hold (landscape paper) is scaled to fit.
void DrawPage(QPainter& painter, const QPrinter& printer, const ReportPage& page) {
  const QRectF paper = printer.pageLayout().fullRectPixels(printer.resolution());
  qreal scale = printer.resolution() / kUnitsPerInch;
  if (page.size.width() * scale > paper.width() + 0.5 ||
      page.size.height() * scale > paper.height() + 0.5)
    scale = std::min(paper.width() / page.size.width(), paper.height() / page.size.height());
  RenderPage(painter, page, QPointF(0, 0), scale);
}

// CUPS is loaded when the first job goes to a queue: linked to the program it would bring its
// TLS, Kerberos and Avahi libraries into every start.
using PrintFileFn = int (*)(const char*, const char*, const char*, int, cups_option_t*);
PrintFileFn CupsPrintFile() {
  static const PrintFileFn fn = [] {
    void* lib = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    return lib != nullptr ? reinterpret_cast<PrintFileFn>(::dlsym(lib, "cupsPrintFile")) : nullptr;
  }();
  return fn;
}

// Hands a finished PDF to a printer's queue with the job options Qt's own printer output
// would give it. True when the queue took it.
bool SubmitToQueue(const QString& queue, const QString& file, const QPrinter& printer,
                   const PrinterSettings& settings) {
  std::vector<std::pair<QByteArray, QByteArray>> options;
  options.emplace_back("media", printer.pageLayout().pageSize().key().toUtf8());
  const int copies = std::max(1, settings.copies);
  if (copies > 1) {
    options.emplace_back("copies", QByteArray::number(copies));
    options.emplace_back("Collate", "True");
  }
  const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
  options.emplace_back("sides", !settings.duplex ? "one-sided"
                                : landscape      ? "two-sided-short-edge"
                                                 : "two-sided-long-edge");
  if (landscape) options.emplace_back("landscape", "");
  std::vector<cups_option_t> list;
  for (auto& [name, value] : options) list.push_back({name.data(), value.data()});
  // The queue's name without an instance ("printer/instance").
  const QByteArray name = queue.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
  const PrintFileFn printFile = CupsPrintFile();
  if (printFile == nullptr) return false;
  const int job = printFile(name.constData(), QFile::encodeName(file).constData(),
                            printer.docName().toLocal8Bit().constData(),
                            static_cast<int>(list.size()), list.data());
  return job > 0;
}

// The PDF output takes and frees about 32 MiB for every page (the page's commands, the
// buffers for compressing them and the compression's state), mostly never touched.
// With glibc's default thresholds that memory goes back to the system after each page and
// is taken, and its touched pages cleared, again for the next, which costs a print about a
// fifth of its time. From the first print on, the process serves blocks up to glibc's
// largest mmap threshold from the heap and keeps up to 64 MiB freed at its top. The heap then
// creeps upwards over a long print (small blocks that stay settle where a page's buffers
// were, and the next page's buffers touch fresh memory above them), so a job gives back what
// is free every kTrimPages pages: what is resident stays what a few pages touch, whatever
// the report's length. It is process-wide.
void KeepFreedMemory() {
  static const bool kept = [] {
    constexpr int kLargest = 32 << 20;  // glibc's largest mmap threshold on 64-bit systems
    mallopt(M_MMAP_THRESHOLD, kLargest);
    mallopt(M_TRIM_THRESHOLD, 2 * kLargest);
    return true;
  }();
  (void)kept;
}
constexpr int kTrimPages = 64;

// Whether this thread's print is writing its pages out (see deflateInit_ below).
thread_local bool writingPages = false;

class WritingPages {
 public:
  WritingPages() : was_(writingPages) { writingPages = true; }
  ~WritingPages() { writingPages = was_; }
  WritingPages(const WritingPages&) = delete;
  WritingPages& operator=(const WritingPages&) = delete;

 private:
  bool was_;
};

bool NewPage(QPrinter& printer) {
  const WritingPages writing;
  return printer.newPage();
}

bool EndPages(QPainter& painter) {
  const WritingPages writing;
  return painter.end();
}

}  // namespace

PrintJob::PrintJob(const PrinterSettings& settings, std::function<bool(int)> progress)
    : settings_(settings), progress_(std::move(progress)) {
  if (settings.firstPage > 0 || settings.lastPage > 0) {
    first_ = std::max(1, settings.firstPage);
    last_ = settings.lastPage > 0 ? settings.lastPage : first_;
  }
}

PrintJob::~PrintJob() {
  if (painter_ && painter_->isActive()) Cancel();
}

bool PrintJob::Begin(QSizeF pageSize) {
  PrinterSettings output = settings_;
  if (settings_.outputFileName.isEmpty()) {
    queue_ = ChosenPrinter(settings_);
    if (queue_.isEmpty()) return false;
    spool_ = std::make_unique<QTemporaryFile>(QDir::temp().filePath(
        QStringLiteral("%1-print-XXXXXX.pdf").arg(QCoreApplication::applicationName())));
    if (!spool_->open()) return false;
    spool_->close();  // the PDF output writes it by name; the file stays reserved
    output.outputFileName = spool_->fileName();
    output.copies = 1;  // the queue makes the copies
  } else {
    copies_ = std::max(1, settings_.copies);
  }
  KeepFreedMemory();
  printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (!SetUpPrinter(*printer_, output, pageSize)) return false;
  printer_->setCopyCount(1);
  painter_ = std::make_unique<QPainter>();
  begun_ = painter_->begin(printer_.get());
  return begun_;
}

bool PrintJob::Draw(const ReportPage& page) {
  if (progress_ && !progress_(done_)) {
    Cancel();
    return false;
  }
  if (done_ > 0 && !NewPage(*printer_)) {
    Discard();
    state_ = State::Failed;
    return false;
  }
  if (done_ > 0 && done_ % kTrimPages == 0) malloc_trim(0);  // the last page's buffers are free
  DrawPage(*painter_, *printer_, page);
  ++done_;
  return true;
}

bool PrintJob::Take(const ReportPage& page) {
  if (state_ != State::Open) return false;
  ++number_;
  if (number_ < first_) return true;
  if (last_ > 0 && number_ > last_) {
    state_ = State::Done;
    return false;
  }
  if (!printer_ && !Begin(page.size)) {
    Discard();
    state_ = State::Failed;
    return false;
  }
  if (!Draw(page)) return false;
  if (copies_ > 1) kept_.push_back(page);
  if (last_ > 0 && number_ == last_) {
    state_ = State::Done;
    return false;
  }
  return true;
}

bool PrintJob::Finish() {
  if (state_ == State::Cancelled || state_ == State::Failed) return false;
  state_ = State::Done;
  if (!printer_) return true;  // no page in the range
  for (int copy = 1; copy < copies_; ++copy)
    for (const ReportPage& page : kept_)
      if (!Draw(page)) return false;
  kept_.clear();
  if (!EndPages(*painter_)) {
    Discard();
    state_ = State::Failed;
    return false;
  }
  if (queue_.isEmpty()) return true;
  const bool sent = SubmitToQueue(queue_, spool_->fileName(), *printer_, settings_);
  spool_.reset();  // removes the file; the queue keeps its own copy
  if (!sent) state_ = State::Failed;
  return sent;
}

void PrintJob::Cancel() {
  Discard();
  state_ = State::Cancelled;
}

void PrintJob::Discard() {
  if (painter_ && painter_->isActive()) {
    printer_->abort();
    painter_->end();
  }
  kept_.clear();
  // A file cut short is no use to anyone.
  if (spool_)
    spool_.reset();
  else if (begun_)
    QFile::remove(settings_.outputFileName);
  begun_ = false;
}

bool PrintDocument(const ReportDocument& document, QPrinter& printer,
                   const std::function<bool(int, int)>& progress) {
  const int count = static_cast<int>(document.pages.size());
  int first = 1, last = count;
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    first = printer.fromPage();
    last = std::min(count, printer.toPage() > 0 ? printer.toPage() : count);
  }
  if (count == 0 || first > last) return true;
  // Without copies of its own, the output (a PDF file) gets each copy drawn in turn.
  const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
  const int total = (last - first + 1) * copies;

  QPainter painter;
  if (!painter.begin(&printer)) return false;
  int done = 0;
  for (int copy = 0; copy < copies; ++copy) {
    for (int p = first; p <= last; ++p) {
      if (progress && !progress(done, total)) {
        printer.abort();
        painter.end();
        // A file cut short is no use to anyone; a printer job is dropped by abort().
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
          QFile::remove(printer.outputFileName());
        return false;
      }
      if (done > 0) NewPage(printer);
      DrawPage(painter, printer, document.pages[static_cast<std::size_t>(p - 1)]);
      ++done;
    }
  }
  if (progress) progress(done, total);
  return EndPages(painter);
}

bool PrintPages(const ReportDocument& document, const PrinterSettings& settings,
                PrintProgress* progress) {
  if (document.pages.empty()) return false;
  const int count = static_cast<int>(document.pages.size());
  int first = 1, last = count;
  if (settings.firstPage > 0 || settings.lastPage > 0) {
    first = std::max(1, settings.firstPage);
    last = std::min(count, settings.lastPage > 0 ? settings.lastPage : first);
  }
  const int total = std::max(0, last - first + 1) * std::max(1, settings.copies);
  PrintJob job(settings, [progress, total](int done) {
    if (progress) progress->SetPage(done, total);
    QCoreApplication::processEvents();
    return !(progress && progress->Cancelled());
  });
  for (const ReportPage& page : document.pages)
    if (!job.Take(page)) break;
  if (!job.Finish()) return false;
  if (progress) progress->SetPage(job.Drawn(), job.Drawn());
  return true;
}

PrintProgress::PrintProgress(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Printing progress"));
  setWindowModality(Qt::ApplicationModal);
  label_ = new QLabel(QStringLiteral("Preparing the report"), this);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &PrintProgress::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  layout->addWidget(buttons);
  setMinimumWidth(320);
}

void PrintProgress::SetPreparing(int rows) {
  label_->setText(QStringLiteral("Preparing the report: %1 rows").arg(rows));
}

void PrintProgress::SetPage(int done, int total) {
  if (total == 0) {
    // The bar stays a busy bar; it would repaint at once on every change.
    if (bar_->maximum() != 0) bar_->setRange(0, 0);
    label_->setText(QStringLiteral("Printing page %1").arg(done + 1));
    emit PagePrinting(done + 1);
    return;
  }
  bar_->setRange(0, total);
  bar_->setValue(done);
  if (done < total) {
    label_->setText(QStringLiteral("Printing page %1 of %2").arg(done + 1).arg(total));
  } else {
    label_->setText(QStringLiteral("Printed %1 pages").arg(total));
    return;
  }
  emit PagePrinting(done + 1);
}

void PrintProgress::reject() { cancelled_ = true; }

}  // namespace report

// Qt's PDF output compresses each page through zlib's deflateInit at the default level and
// has no setting for it. This takes the place of zlib's deflateInit_ in the whole process and
// does what zlib's does (deflateInit2_ with deflateInit's parameters, 8 being zlib's default
// memory level), except that while a print writes its pages the default level is 3: a page
// compresses in half the time into a stream about a fifth larger. Other calls keep their level.
extern "C" int deflateInit_(z_streamp stream, int level, const char* version, int streamSize) {
  if (level == Z_DEFAULT_COMPRESSION && report::writingPages) level = 3;
  return deflateInit2_(stream, level, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY, version,
                       streamSize);
}
