// Printing produced pages: the printer settings a run prints with, the "Printing progress"
// window, and the drawing of pages onto a QPrinter.
#pragma once

#include <QDialog>
#include <QPageLayout>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/report/document.h"

class QLabel;
class QPainter;
class QPrinter;
class QProgressBar;
class QTemporaryFile;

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

// One print job that takes the report's pages one by one, as they are produced, and draws
// those in the page range as they come. A job for a printer is drawn into a temporary PDF
// file that goes to the printer's queue only once it is complete, so that a job stopped
// half-way reaches no queue (Qt's own printer output cannot take a begun job back). A job
// for a file writes the file itself and removes it when stopped.
class PrintJob {
 public:
  // `progress(done)` is called before each page is drawn, `done` pages drawn so far; when it
  // returns false the job is cancelled.
  PrintJob(const PrinterSettings& settings, std::function<bool(int done)> progress);
  ~PrintJob();  // a job neither finished nor cancelled is dropped
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // The report's next page. Returns false once no later page is wanted: the page range is
  // through, or the job was cancelled or failed.
  bool Take(const ReportPage& page);
  // Draws the remaining copies, closes the output and, for a printer, hands the file to its
  // queue. True when the job went out (or there was nothing to print).
  bool Finish();
  // Drops what was drawn; nothing reaches the queue or stays in the file.
  void Cancel();

  bool Cancelled() const { return state_ == State::Cancelled; }
  bool Failed() const { return state_ == State::Failed; }
  int Drawn() const { return done_; }

 private:
  enum class State { Open, Done, Cancelled, Failed };
  bool Begin(QSizeF pageSize);
  bool Draw(const ReportPage& page);
  void Discard();

  PrinterSettings settings_;
  std::function<bool(int)> progress_;
  State state_ = State::Open;
  QString queue_;  // the printer a finished job goes to; empty when printing to a file
  std::unique_ptr<QTemporaryFile> spool_;
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
  bool begun_ = false;            // the output was opened (a file of ours to remove when dropped)
  int number_ = 0;                // the report's pages taken so far
  int done_ = 0;                  // pages drawn
  int first_ = 1, last_ = 0;      // the page range; last 0: to the end
  int copies_ = 1;                // copies this job draws itself (a file makes none of its own)
  std::vector<ReportPage> kept_;  // the range's pages, for those copies
};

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
  // Before page `done` + 1 of `total` is printed; total 0 while the count is not known yet.
  void SetPage(int done, int total);
  bool Cancelled() const { return cancelled_; }

 signals:
  // The window shows that `page` (1-based) is being printed.
  void PagePrinting(int page);

 protected:
  void reject() override;

 private:
  QLabel* label_;
  QProgressBar* bar_;
  bool cancelled_ = false;
};

}  // namespace report
