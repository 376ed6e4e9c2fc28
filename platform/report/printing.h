// Printing produced pages: the printer settings a run prints with, the "Printing progress"
// window, and the drawing of pages onto a QPrinter.
#pragma once

#include <QDialog>
#include <QPageLayout>
#include <QString>
#include <functional>

#include "report/document.h"

class QLabel;
class QPrinter;
class QProgressBar;

namespace report {

struct PrinterSettings {
  QString printerName;     // empty: the system's default printer
  QString outputFileName;  // set when a printer setup chose printing to a PDF file
  int copies = 1;
  int firstPage = 0;  // 1-based; 0 and 0: all pages
  int lastPage = 0;
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
  bool duplex = false;
};

// Whether any printer is installed.
bool PrinterInstalled();
// The printer a run with `settings` prints on: the one named, else the system's default,
// else the first installed one; empty when there is none.
QString ChosenPrinter(const PrinterSettings& settings);

// Sets up `printer` for pages of `pageSize` (tenths of a millimetre) as `settings` say.
// Returns false when there is nothing to print on.
bool SetUpPrinter(QPrinter& printer, const PrinterSettings& settings, QSizeF pageSize);
// Reads back what a confirmed print dialog left in `printer`.
PrinterSettings SettingsFromPrinter(const QPrinter& printer);

// Draws the pages in the printer's page range (all when it has none), each copy, onto
// `printer`. `progress(done, total)` is called before each page; when it returns false the
// job is aborted. Returns true when the job was completed.
bool PrintDocument(const ReportDocument& document, QPrinter& printer,
                   const std::function<bool(int done, int total)>& progress = {});

class PrintProgress;

// Prints `document` as `settings` say, `progress` (when given) showing each page and its
// Cancel stopping the job; waiting events are let through between pages. Returns false
// when nothing was printed (no printer, cancelled, failed).
bool PrintPages(const ReportDocument& document, const PrinterSettings& settings,
                PrintProgress* progress);

// What the user is told when a print that was not cancelled fails (the printer or the
// file refused the job): a silent failure would look like a printed report.
inline constexpr const char* kPrintFailed = "The report could not be printed.";

// The "Printing progress" window: what is happening, a bar and a Cancel button. Waiting
// events are let through by the caller; Cancel (or closing the window) sets Cancelled().
class PrintProgress : public QDialog {
  Q_OBJECT

 public:
  explicit PrintProgress(QWidget* parent = nullptr);
  void SetPreparing(int rows);
  void SetPage(int done, int total);
  bool Cancelled() const { return cancelled_; }

 protected:
  void reject() override;

 private:
  QLabel* label_;
  QProgressBar* bar_;
  bool cancelled_ = false;
};

}  // namespace report
