// The "Print Preview" window: its page view, zoom and paging, saving and loading reports,
// printer setup and printing from the window, and its error boxes.
#include "platform/report/previewwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "platform/core/exceptions.h"
#include "platform/report/reportfile.h"
#include "platform/ui/application.h"
#include "platform/ui/message.h"

namespace report {

namespace {
constexpr int kGap = 16;       // grey border around the sheet, in screen pixels
constexpr int kMinSheet = 50;  // the least room a fitted sheet is given, in screen pixels
const QColor kDesk(0x80, 0x80, 0x80);
// In tenths of a millimetre, the unit of page sizes here: 215.9 by 279.4 mm.
const QSizeF kLetter(2159, 2794);  // the paper shown and set up while there is no page
}  // namespace

// The sheet of paper on a grey desk.
class PageView : public QWidget {
 public:
  // With this attribute Qt does not clear the background, so paintEvent must cover the whole
  // widget itself; it fills the desk even when there is no page. Only the reference is stored
  // here, which lets the window pass itself while it is still being built.
  explicit PageView(const PreviewWindow& window) : window_(window) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  // Sizes the widget to the scaled sheet plus kGap on each side: at a scale of 0.3, Letter gives
  // 648 + 32 = 680 by 838 + 32 = 870 pixels. The explicit update() matters when the size stays the
  // same, because another page of equal size would otherwise not be repainted.
  void Resize() {
    const ReportPage* page = Current();
    const QSizeF paper = page ? page->size : kLetter;
    resize(qRound(paper.width() * window_.Scale()) + 2 * kGap,
           qRound(paper.height() * window_.Scale()) + 2 * kGap);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), kDesk);
    const ReportPage* page = Current();
    if (!page) return;
    const QRectF sheet(kGap, kGap, page->size.width() * window_.Scale(),
                       page->size.height() * window_.Scale());
    // The shadow goes first, so the white sheet covers all of it but a 3-pixel strip on the right
    // and at the bottom.
    painter.fillRect(sheet.translated(3, 3), QColor(0x40, 0x40, 0x40));
    painter.fillRect(sheet, Qt::white);
    RenderPage(painter, *page, sheet.topLeft(), window_.Scale());
  }

 private:
  // Null when there are no pages. The pointer leads into the window's document, which LoadReport
  // replaces, so it is looked up anew for each use and not kept.
  const ReportPage* Current() const {
    const int n = window_.CurrentPage();
    return n > 0 ? &window_.Document().pages[static_cast<std::size_t>(n - 1)] : nullptr;
  }
  const PreviewWindow& window_;
};

PreviewWindow::PreviewWindow(ReportDocument document, PrinterSettings settings, QWidget* parent)
    : QMainWindow(parent), document_(std::move(document)), settings_(std::move(settings)) {
  setWindowTitle(QStringLiteral("Print Preview"));
  // Closing only hides the window; the object lives on until its owner destroys it.
  setAttribute(Qt::WA_DeleteOnClose, false);

  scroll_ = new QScrollArea(this);
  scroll_->setAlignment(Qt::AlignCenter);
  // The scroll area paints what the view leaves uncovered in its background role, so giving that
  // role the desk colour makes the view's border and the space around it look like one surface.
  QPalette desk = scroll_->palette();
  desk.setColor(QPalette::Dark, kDesk);
  scroll_->setPalette(desk);
  scroll_->setBackgroundRole(QPalette::Dark);
  view_ = new PageView(*this);
  scroll_->setWidget(view_);
  // The viewport is watched rather than the window because its size also changes when a scroll bar
  // comes or goes.
  scroll_->viewport()->installEventFilter(this);
  setCentralWidget(scroll_);

  QToolBar* bar = addToolBar(QStringLiteral("Preview"));
  bar->setObjectName(QStringLiteral("previewToolBar"));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  QStyle* s = style();
  // Adds one button and connects it with this window as the context, so the connection ends with
  // the window. A shortcut also appears in the tip, as in "First page (Ctrl+Home)".
  auto add = [&](const char* name, const QString& text, const QIcon& icon, const QKeySequence& key,
                 auto slot) {
    QAction* action = bar->addAction(icon, text);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(key.isEmpty() ? text
                                     : QStringLiteral("%1 (%2)").arg(
                                           text, key.toString(QKeySequence::NativeText)));
    if (!key.isEmpty()) action->setShortcut(key);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  add("zoomToFit", QStringLiteral("Zoom to fit"), {}, QKeySequence(),
      [this] { SetZoom(Zoom::Fit); });
  add("zoom100", QStringLiteral("100%"), {}, QKeySequence(), [this] { SetZoom(Zoom::Actual); });
  add("zoomToWidth", QStringLiteral("Zoom to width"), {}, QKeySequence(),
      [this] { SetZoom(Zoom::Width); });
  bar->addSeparator();
  first_ =
      add("firstPage", QStringLiteral("First page"), s->standardIcon(QStyle::SP_MediaSkipBackward),
          QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { FirstPage(); });
  prior_ = add("priorPage", QStringLiteral("Previous page"),
               s->standardIcon(QStyle::SP_MediaSeekBackward), QKeySequence(Qt::Key_PageUp),
               [this] { PriorPage(); });
  next_ = add("nextPage", QStringLiteral("Next page"), s->standardIcon(QStyle::SP_MediaSeekForward),
              QKeySequence(Qt::Key_PageDown), [this] { NextPage(); });
  last_ = add("lastPage", QStringLiteral("Last page"), s->standardIcon(QStyle::SP_MediaSkipForward),
              QKeySequence(Qt::CTRL | Qt::Key_End), [this] { LastPage(); });
  // The arrows speak for themselves (their names show as tips); the bar keeps room for the
  // commands that need words.
  for (QAction* arrow : {first_, prior_, next_, last_})
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(arrow)))
      button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar->addSeparator();
  add("printerSetup", QStringLiteral("Printer setup"), {}, QKeySequence(),
      [this] { PrinterSetup(); });
  add("print", QStringLiteral("Print"), QIcon::fromTheme(QStringLiteral("document-print")),
      QKeySequence::Print, [this] { PrintReport(); });
  bar->addSeparator();
  add("saveReport", QStringLiteral("Save report"), s->standardIcon(QStyle::SP_DialogSaveButton),
      QKeySequence::Save, [this] { SaveReportAs(); });
  add("loadReport", QStringLiteral("Load report"), s->standardIcon(QStyle::SP_DialogOpenButton),
      QKeySequence::Open, [this] { LoadReportFrom(); });
  bar->addSeparator();
  add("close", QStringLiteral("Close"), s->standardIcon(QStyle::SP_DialogCloseButton),
      QKeySequence(Qt::Key_Escape), [this] { close(); });

  pageLabel_ = new QLabel(this);
  zoomLabel_ = new QLabel(this);
  statusBar()->addWidget(pageLabel_);
  statusBar()->addPermanentWidget(zoomLabel_);

  // Large enough to read a page comfortably, small enough for the screen.
  QSize size(900, 1000);
  // Width and height are capped separately: 1920 by 1040 available pixels allow 1728 by 936, so
  // the window becomes 900 by 936.
  if (const QScreen* screen = QApplication::primaryScreen())
    size = size.boundedTo(screen->availableSize() * 0.9);
  resize(size);
  // These two come last because they use the view, both labels and the four arrow actions.
  UpdateScale();
  UpdateState();
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::ShowPage(int number) {
  // Besides having nothing to show, an empty document would give std::clamp an upper bound below
  // its lower one, which is undefined.
  if (PageCount() == 0) return;
  const int index = std::clamp(number, 1, PageCount()) - 1;
  // PriorPage on page 1 asks for 0, is clamped back to 1 and ends here, without a PageChanged.
  if (index == page_) return;
  page_ = index;
  // Pages may differ in size, so the fitted scale is worked out again for each one.
  UpdateScale();
  UpdateState();
  scroll_->verticalScrollBar()->setValue(0);
  emit PageChanged(CurrentPage());
}

void PreviewWindow::SetZoom(Zoom zoom) {
  zoom_ = zoom;
  UpdateScale();
  UpdateState();
}

// Derives scale_ from the zoom mode, the current page's paper and the viewport, then resizes the
// view. For Letter in a 900 by 900 viewport both sides leave 868 pixels; Fit takes the smaller of
// 868 / 2159 = 0.402 and 868 / 2794 = 0.311, and the view comes out exactly 900 high.
void PreviewWindow::UpdateScale() {
  const QSizeF paper =
      PageCount() ? document_.pages[static_cast<std::size_t>(page_)].size : kLetter;
  const QSize area = scroll_->viewport()->size();
  // A viewport 60 pixels wide would leave 28 for the sheet; it gets 50 instead, and the view
  // scrolls.
  const qreal w = std::max(kMinSheet, area.width() - 2 * kGap);
  const qreal h = std::max(kMinSheet, area.height() - 2 * kGap);
  switch (zoom_) {
    case Zoom::Fit:
      scale_ = std::min(w / paper.width(), h / paper.height());
      break;
    case Zoom::Width:
      // Leave room for the vertical scroll bar that the taller page will need.
      scale_ = (w - scroll_->verticalScrollBar()->sizeHint().width()) / paper.width();
      break;
    case Zoom::Actual:
      // An inch is 254 tenths of a millimetre, so 96 dpi gives about 0.378 pixels per unit.
      scale_ = logicalDpiX() / kUnitsPerInch;
      break;
  }
  scale_ = std::max(scale_, 0.01);
  // scale_ must be final by now: a new view size can show or hide scroll bars, which resizes the
  // viewport and may lead back here through eventFilter.
  view_->Resize();
}

// Runs after UpdateScale, since the zoom label is computed from scale_. Without pages n and count
// are both 0, which disables all four arrows.
void PreviewWindow::UpdateState() {
  const int n = CurrentPage(), count = PageCount();
  pageLabel_->setText(count ? QStringLiteral("Page %1 of %2").arg(n).arg(count)
                            : QStringLiteral("No pages"));
  // The inverse of the Actual scale: at 96 dpi a scale of 0.189 shows as 50%.
  zoomLabel_->setText(
      QStringLiteral("%1%").arg(qRound(scale_ * kUnitsPerInch / logicalDpiX() * 100)));
  first_->setEnabled(n > 1);
  prior_->setEnabled(n > 1);
  next_->setEnabled(n < count);
  last_->setEnabled(n < count);
}

// Refits the page when the viewport changes size, which it has already done when the event
// arrives. Actual is left out because its scale does not depend on the viewport. The event is
// passed on, so the viewport still handles it.
bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize && zoom_ != Zoom::Actual) {
    UpdateScale();
    UpdateState();
  }
  return QMainWindow::eventFilter(watched, event);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  // Receivers run inside the close event, before Qt has hidden the window.
  emit Closed();
}

void PreviewWindow::ShowError(const QString& text) {
  // Above this window: right after a file dialog closes, no window is active yet.
  ui::ShowMessage(ui::MsgIcon::Error, ui::App().Title(), text,
                  static_cast<ui::MsgButtons>(ui::MsgButton::Ok), this);
}

bool PreviewWindow::SaveReport(const QString& path) {
  try {
    SaveReportFile(document_, path);
    return true;
  } catch (const core::Exception& e) {
    // The two-argument arg() fills both places in one pass, so a "%2" within the path stays as it
    // is.
    ShowError(QStringLiteral("The report could not be saved to \"%1\": %2")
                  .arg(path, QString::fromStdString(e.Message())));
    return false;
  }
}

bool PreviewWindow::LoadReport(const QString& path) {
  try {
    // If loading throws, the assignment never happens and document_ and page_ keep their values.
    document_ = LoadReportFile(path);
  } catch (const core::Exception& e) {
    ShowError(QStringLiteral("The report \"%1\" could not be loaded: %2")
                  .arg(path, QString::fromStdString(e.Message())));
    return false;
  }
  // Must precede UpdateScale, which indexes the pages with page_: the old index 9 would lie
  // outside a new report of three pages.
  page_ = 0;
  UpdateScale();
  UpdateState();
  // Sent even if the number is the same as before, and with 0 when the loaded report has no pages.
  emit PageChanged(CurrentPage());
  return true;
}

namespace {
const QString kFilter = QStringLiteral("Saved reports (*.fcr);;All files (*)");
}

void PreviewWindow::SaveReportAs() {
  QString path =
      QFileDialog::getSaveFileName(this, QStringLiteral("Save report"), QString(), kFilter);
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".fcr");
  SaveReport(path);
}

void PreviewWindow::LoadReportFrom() {
  const QString path =
      QFileDialog::getOpenFileName(this, QStringLiteral("Load report"), QString(), kFilter);
  if (!path.isEmpty()) LoadReport(path);
}

// Carries the settings through a temporary QPrinter: SetUpPrinter writes them into it, the dialog
// edits it, and SettingsFromPrinter reads them back. Nothing is printed, and cancelling leaves
// settings_ untouched.
void PreviewWindow::PrinterSetup() {
  if (printing_) return;
  QPrinter printer(QPrinter::HighResolution);
  const QSizeF paper = PageCount() ? document_.pages.front().size : kLetter;
  SetUpPrinter(printer, settings_, paper);
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(QStringLiteral("Printer setup"));
  dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile |
                    QAbstractPrintDialog::PrintShowPageSize);
  // Keeps the range at 1 to 1, not 1 to 0, when there are no pages.
  dialog.setMinMax(1, std::max(1, PageCount()));
  // This dialog only chooses; printing is the Print button's.
  for (auto* box : dialog.findChildren<QDialogButtonBox*>())
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
  if (dialog.exec() == QDialog::Accepted) SetSettings(SettingsFromPrinter(printer));
}

void PreviewWindow::SetSettings(const PrinterSettings& settings) {
  settings_ = settings;
  emit SettingsChanged(settings_);
}

void PreviewWindow::PrintReport() {
  if (printing_ || PageCount() == 0) return;
  // Output to a file needs no printer, so only a job for a queue is given up here.
  if (settings_.outputFileName.isEmpty() && !PrinterInstalled()) return;
  // PrintPages processes events between pages, so this function or PrinterSetup could be entered
  // again during the job; both return at once while the flag is set.
  printing_ = true;
  // Being application-modal, it keeps clicks off this window while PrintPages walks document_ by
  // reference.
  PrintProgress progress(this);
  progress.show();
  const bool printed = PrintPages(document_, settings_, &progress);
  printing_ = false;
  // PrintPages returns false for a cancelled job as well as a failed one; only the failure is
  // reported.
  if (!printed && !progress.Cancelled()) ui::App().HandleException(core::Exception(kPrintFailed));
}

}  // namespace report
