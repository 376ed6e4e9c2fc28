// The "Print Preview" window: shows produced pages one at a time, zoomed to fit, at true
// size or to the window's width, and pages through them; prints them (after an optional
// printer setup, whose settings it passes on to its report), and saves and loads them as
// report files. It is an ordinary top-level window: the rest of the application
// stays usable while it is open.
#pragma once

#include <QMainWindow>

#include "platform/report/document.h"
#include "platform/report/printing.h"

class QAction;
class QLabel;
class QScrollArea;

namespace report {

class PageView;

class PreviewWindow : public QMainWindow {
  Q_OBJECT

 public:
  enum class Zoom { Fit, Actual, Width };

  PreviewWindow(ReportDocument document, PrinterSettings settings, QWidget* parent = nullptr);
  ~PreviewWindow() override;

  const ReportDocument& Document() const { return document_; }
  int PageCount() const { return static_cast<int>(document_.pages.size()); }
  int CurrentPage() const { return PageCount() ? page_ + 1 : 0; }  // 1-based; 0: no pages
  void ShowPage(int number);                                       // clamped
  void FirstPage() { ShowPage(1); }
  void PriorPage() { ShowPage(CurrentPage() - 1); }
  void NextPage() { ShowPage(CurrentPage() + 1); }
  void LastPage() { ShowPage(PageCount()); }

  Zoom ZoomMode() const { return zoom_; }
  void SetZoom(Zoom zoom);
  qreal Scale() const { return scale_; }  // screen pixels per tenth of a millimetre

  const PrinterSettings& Settings() const { return settings_; }
  // What a confirmed printer setup does: prints from now on as `settings` say, and tells
  // SettingsChanged.
  void SetSettings(const PrinterSettings& settings);

  // Each shows a message box and returns false when it fails; a failed load keeps the
  // pages shown.
  bool SaveReport(const QString& path);
  bool LoadReport(const QString& path);

  void PrinterSetup();
  void PrintReport();

 signals:
  void Closed();
  void PageChanged(int number);
  void SettingsChanged(const report::PrinterSettings& settings);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SaveReportAs();
  void LoadReportFrom();
  void UpdateScale();
  void UpdateState();
  void ShowError(const QString& text);

  ReportDocument document_;
  PrinterSettings settings_;
  int page_ = 0;
  Zoom zoom_ = Zoom::Fit;
  qreal scale_ = 0.1;
  bool printing_ = false;
  QScrollArea* scroll_;
  PageView* view_;
  QLabel* pageLabel_;
  QLabel* zoomLabel_;
  QAction* first_;
  QAction* prior_;
  QAction* next_;
  QAction* last_;
};

}  // namespace report
