#include "report/printing.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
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
  const qreal dpi = printer.resolution();
  const QRectF paper = printer.pageLayout().fullRectPixels(printer.resolution());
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
      if (done > 0) printer.newPage();
      const ReportPage& page = document.pages[static_cast<std::size_t>(p - 1)];
      // True size; a page that the paper cannot hold (landscape paper) is scaled to fit.
      qreal scale = dpi / kUnitsPerInch;
      if (page.size.width() * scale > paper.width() + 0.5 ||
          page.size.height() * scale > paper.height() + 0.5)
        scale = std::min(paper.width() / page.size.width(), paper.height() / page.size.height());
      RenderPage(painter, page, QPointF(0, 0), scale);
      ++done;
    }
  }
  if (progress) progress(done, total);
  return painter.end();
}

bool PrintPages(const ReportDocument& document, const PrinterSettings& settings,
                PrintProgress* progress) {
  if (document.pages.empty()) return false;
  QPrinter printer(QPrinter::HighResolution);
  if (!SetUpPrinter(printer, settings, document.pages.front().size)) return false;
  return PrintDocument(document, printer, [progress](int done, int total) {
    if (progress) progress->SetPage(done, total);
    QCoreApplication::processEvents();
    return !(progress && progress->Cancelled());
  });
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
  bar_->setRange(0, total);
  bar_->setValue(done);
  label_->setText(done < total ? QStringLiteral("Printing page %1 of %2").arg(done + 1).arg(total)
                               : QStringLiteral("Printed %1 pages").arg(total));
}

void PrintProgress::reject() { cancelled_ = true; }

}  // namespace report
