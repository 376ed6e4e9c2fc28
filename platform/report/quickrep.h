// The report object: a template (page, bands, controls, fonts) over a dataset, which it
// produces into pages and shows in the preview window or sends to the printer.
//
// Errors in this library are thrown, as in the others: core::Exception (or its kin) whose
// message is the text the user sees. SaveReportFile, LoadReportFile and DecodeReport throw
// the reason a report cannot be saved or shown; Expression::Evaluate throws the message a
// control prints in place of its value (Expression::Text catches it and prints it). A print
// or preview that is cancelled is no error: PrintDocument, PrintJob and ProducePages answer
// whether they completed, and SetUpPrinter whether there is something to print on. A job
// that failed rather than being cancelled is told by PrintJob::Failed, and QuickRep::Print
// throws kPrintFailed for it.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <functional>
#include <vector>

#include "platform/report/bands.h"
#include "platform/report/document.h"
#include "platform/report/previewwindow.h"
#include "platform/report/printing.h"

namespace db {
class Table;
}

namespace report {

// The page, in tenths of a millimetre; Width and Length are the paper's in portrait.
struct PageSettings {
  QPageSize::PageSizeId paperSize = QPageSize::Letter;
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
  qreal bottomMargin = 127.0;
  qreal length = 2794.0;
  qreal topMargin = 127.0;
  qreal width = 2159.0;
  qreal leftMargin = 127.0;
  qreal rightMargin = 127.0;
};

enum ReportOption : unsigned {
  FirstPageHeader = 1u,  // the page header prints on the first page too
  LastPageFooter = 2u    // the page footer prints on the last page (no footer bands here)
};

class QuickRep : public QObject {
  Q_OBJECT

 public:
  explicit QuickRep(QObject* owner = nullptr, const QString& name = {});
  ~QuickRep() override;

  // The detail band prints once for each row this table shows.
  db::Table* DataSet() const { return dataSet_; }
  void SetDataSet(db::Table* table) { dataSet_ = table; }
  // The report form's tables in the order of their declaration: where the expressions look
  // names up (a prefix names a table by its component name; a bare name takes the first
  // table with such a column).
  const std::vector<db::Table*>& FormTables() const { return formTables_; }
  void SetFormTables(std::vector<db::Table*> tables) { formTables_ = std::move(tables); }

  PageSettings& Page() { return page_; }
  const PageSettings& Page() const { return page_; }
  unsigned Options() const { return options_; }
  void SetOptions(unsigned options) { options_ = options; }
  bool PrintIfEmpty() const { return printIfEmpty_; }
  void SetPrintIfEmpty(bool on) { printIfEmpty_ = on; }
  // The font of every control that does not set its own.
  const QFont& Font() const { return font_; }
  QColor FontColor() const { return fontColor_; }
  void SetFont(const QFont& font, const QColor& color);
  // What Print prints on, and how; a printer setup confirmed in its preview window changes
  // it for every later Print and preview.
  report::PrinterSettings& PrinterSetup() { return printerSettings_; }
  bool ShowProgress() const { return showProgress_; }
  void SetShowProgress(bool on) { showProgress_ = on; }
  const QString& ReportTitle() const { return reportTitle_; }
  void SetReportTitle(const QString& title) { reportTitle_ = title; }

  std::vector<ReportBand*> Bands() const;

  // Produces the pages and shows them in the "Print Preview" window; returns when that
  // window has closed or the application is ending. Does nothing while a run is under way;
  // while its window is open, brings the window forward.
  void Preview();
  // Produces the pages and prints them on the printer the settings name (at start the
  // system's default), showing "Printing progress" with its Cancel button. Does nothing
  // while a run is under way or when no printer is installed.
  void Print();
  // One run: the pages, with waiting events let through now and then (nothing while a run
  // is under way). Empty when the dataset shows no rows and PrintIfEmpty is off.
  ReportDocument Produce();

  bool Busy() const { return busy_; }
  PreviewWindow* OpenPreview() const { return preview_; }

 private:
  ReportDocument Run(const std::function<bool(int rows)>& perRow);

  db::Table* dataSet_ = nullptr;
  std::vector<db::Table*> formTables_;
  PageSettings page_;
  unsigned options_ = FirstPageHeader | LastPageFooter;
  bool printIfEmpty_ = true;
  QFont font_;
  QColor fontColor_;
  report::PrinterSettings printerSettings_;
  bool showProgress_ = true;
  QString reportTitle_;
  bool busy_ = false;
  QPointer<PreviewWindow> preview_;
};

}  // namespace report
