// The preview window on made-up pages: modeless, paging, zoom, save and load.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include "platform/report/previewwindow.h"
#include "platform/report/reportfile.h"
#include "platform/ui/application.h"
#include "platform/ui/message.h"
#include "tests/report/test_util.h"
#include "tests/support/events.h"
#include "tests/support/modal.h"

namespace report {
namespace {

// Runs the preview window on generated documents, mostly by triggering its actions by object name,
// and checks the page, scale, status text, signals and boxes that result. Commands that open a
// modal dialog would block the test, so testsupport::CloseNextModal is armed before them. Where
// only the content of an error box matters, a ui::ScopedMessageRecorder created before the call
// collects it instead. Tests that depend on layout or on the active window first wait until the
// window is exposed or active.
QString StatusText(const PreviewWindow& w) {
  // The label is recognised by its text, as the status bar may hold others. With no match the
  // result is empty, which fails any comparison with a page text.
  for (QLabel* label : w.statusBar()->findChildren<QLabel*>())
    if (label->text().startsWith(QLatin1String("Page")) ||
        label->text() == QLatin1String("No pages"))
      return label->text();
  return {};
}

void Trigger(PreviewWindow& w, const char* action) {
  QAction* a = w.findChild<QAction*>(QLatin1String(action));
  // A fatal assertion only leaves this function, which is why it returns void; the calling test
  // goes on and reports its own checks as well.
  ASSERT_NE(a, nullptr) << action;
  a->trigger();
}

TEST(PreviewWindow, IsModelessAndTitled) {
  PreviewWindow w(test::MakeDocument(2), {});
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(w.windowTitle(), "Print Preview");
  EXPECT_EQ(w.windowModality(), Qt::NonModal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Every command the window offers is on its tool bar, with a caption.
  QToolBar* bar = w.findChild<QToolBar*>();
  ASSERT_NE(bar, nullptr);
  // Captions are collected in tool bar order without the separators, so adding, moving or renaming
  // a command means changing the list below.
  QStringList captions;
  for (QAction* a : bar->actions())
    if (!a->isSeparator()) captions << a->text();
  EXPECT_EQ(captions, QStringList({"Zoom to fit", "100%", "Zoom to width", "First page",
                                   "Previous page", "Next page", "Last page", "Printer setup",
                                   "Print", "Save report", "Load report", "Close"}));
}

// Each dialog the window opens stays above it (the window manager raises it with the
// preview) and keeps the program's other input away until it is answered.
class PreviewDialog : public testing::TestWithParam<const char*> {};

TEST_P(PreviewDialog, StaysAboveThePreview) {
  PreviewWindow w(test::MakeDocument(2), {});
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // Must come before Trigger, which does not return while the dialog is open.
  const auto seen = testsupport::CloseNextModal();
  Trigger(w, GetParam());
  // The details in seen mean something only once a dialog has been met, so the test stops here if
  // none was.
  ASSERT_TRUE(seen->seen);
  EXPECT_EQ(seen->transientParent, w.windowHandle()) << seen->title.toStdString();
  EXPECT_NE(seen->modality, Qt::NonModal);
}

// The strings are object names of actions, looked up by Trigger, and also the ends of the test
// names, so they can hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Commands, PreviewDialog,
                         testing::Values("printerSetup", "saveReport", "loadReport"),
                         [](const auto& info) { return std::string(info.param); });

// Its error boxes too, also when no window is active (as right after a file dialog closes).
TEST(PreviewWindow, ErrorBoxStaysAboveThePreview) {
  PreviewWindow w(test::MakeDocument(2), {});
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // Activating a second window takes the focus from the preview, so a box that took the active
  // window as its parent would get the wrong one.
  QWindow outside;
  outside.resize(50, 50);
  outside.show();
  outside.requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&outside));
  const auto seen = testsupport::CloseNextModal();
  EXPECT_FALSE(w.LoadReport("/nonexistent/report.fcr"));
  ASSERT_TRUE(seen->seen);
  EXPECT_EQ(seen->transientParent, w.windowHandle());
}

TEST(PreviewWindow, PagesThroughWithButtonsAndKeys) {
  PreviewWindow w(test::MakeDocument(4), {});
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QSignalSpy changed(&w, &PreviewWindow::PageChanged);
  EXPECT_EQ(w.CurrentPage(), 1);
  EXPECT_EQ(StatusText(w), "Page 1 of 4");
  EXPECT_FALSE(w.findChild<QAction*>("priorPage")->isEnabled());

  Trigger(w, "nextPage");
  EXPECT_EQ(w.CurrentPage(), 2);
  Trigger(w, "lastPage");
  EXPECT_EQ(w.CurrentPage(), 4);
  EXPECT_FALSE(w.findChild<QAction*>("nextPage")->isEnabled());
  Trigger(w, "nextPage");  // stays on the last page
  EXPECT_EQ(w.CurrentPage(), 4);
  Trigger(w, "priorPage");
  EXPECT_EQ(w.CurrentPage(), 3);
  EXPECT_EQ(StatusText(w), "Page 3 of 4");
  Trigger(w, "firstPage");
  EXPECT_EQ(w.CurrentPage(), 1);

  QTest::keyClick(&w, Qt::Key_PageDown);
  EXPECT_EQ(w.CurrentPage(), 2);
  QTest::keyClick(&w, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(w.CurrentPage(), 4);
  QTest::keyClick(&w, Qt::Key_PageUp);
  EXPECT_EQ(w.CurrentPage(), 3);
  // The seven changes are 1 to 2, 2 to 4, 4 to 3 and 3 to 1 by actions, then 1 to 2, 2 to 4 and 4
  // to 3 by keys. Asking for the next page on page 4 changes nothing and must not emit the signal.
  EXPECT_EQ(changed.count(), 7);
}

TEST(PreviewWindow, ZoomsToFitToWidthAndToTrueSize) {
  PreviewWindow w(test::MakeDocument(1), {});
  w.resize(800, 700);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  Trigger(w, "zoomToFit");
  const qreal fit = w.Scale();
  Trigger(w, "zoomToWidth");
  const qreal width = w.Scale();
  Trigger(w, "zoom100");
  // A scale is in pixels per tenth of a millimetre, and an inch has 254 of those; at 96 dpi true
  // size is about 0.378.
  EXPECT_DOUBLE_EQ(w.Scale(), w.logicalDpiX() / 254.0);
  // A letter page in a wide, low window: fitting the whole page makes it smaller than
  // fitting its width, and either grows with the window.
  EXPECT_LT(fit, width);
  // Height is what limits the fit: 700 / 2794 is about 0.25, while 800 / 2159 would allow 0.37.
  EXPECT_LT(fit * 2159, 800);
  EXPECT_LT(fit * 2794, 700);
  // The last command left a fixed scale, so fitting is chosen again before the window grows.
  Trigger(w, "zoomToFit");
  w.resize(800, 1000);
  // The new size reaches the page view through the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.Scale() > fit; }, 60000)) << w.Scale();
}

TEST(PreviewWindow, CloseButtonClosesAndTellsSo) {
  PreviewWindow w(test::MakeDocument(1), {});
  w.show();
  QSignalSpy closed(&w, &PreviewWindow::Closed);
  Trigger(w, "close");
  EXPECT_EQ(closed.count(), 1);
  // The window is a local object and is still asked after closing, so closing must hide it and not
  // delete it.
  EXPECT_FALSE(w.isVisible());
}

TEST(PreviewWindow, SaveThenLoadShowsTheSameReport) {
  QTemporaryDir dir;
  const QString path = dir.filePath("saved.fcr");
  PreviewWindow first(test::MakeDocument(3), {});
  ASSERT_TRUE(first.SaveReport(path));
  // Starts with a different document, so the three pages found below must come from the file.
  PreviewWindow second(test::MakeDocument(1, 1), {});
  second.show();
  ASSERT_TRUE(second.LoadReport(path));
  EXPECT_EQ(second.PageCount(), 3);
  EXPECT_EQ(second.CurrentPage(), 1);
  // Comparing the encoded bytes covers everything the report format stores, not just the number of
  // pages.
  EXPECT_EQ(EncodeReport(second.Document()), EncodeReport(first.Document()));
  EXPECT_EQ(StatusText(second), "Page 1 of 3");
}

TEST(PreviewWindow, DamagedFileGivesAnErrorAndKeepsThePages) {
  QTemporaryDir dir;
  const QString path = dir.filePath("damaged.fcr");
  QByteArray bytes = EncodeReport(test::MakeDocument(2));
  // Cutting the last 7 bytes leaves a file that opens and begins correctly but ends too early.
  bytes.chop(7);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();

  PreviewWindow w(test::MakeDocument(4), {});
  w.show();
  // Moves off page 1, so that a failed load which reset the position would show up in the last
  // check.
  w.LastPage();
  ui::ScopedMessageRecorder boxes;
  EXPECT_FALSE(w.LoadReport(path));
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().icon, ui::MsgIcon::Error);
  EXPECT_EQ(boxes.Last().title, ui::App().Title());
  EXPECT_EQ(
      boxes.Last().text,
      QString("The report \"%1\" could not be loaded: The report file is damaged.").arg(path));
  EXPECT_EQ(w.PageCount(), 4);
  EXPECT_EQ(w.CurrentPage(), 4);
}

TEST(PreviewWindow, SaveFailureGivesAnError) {
  PreviewWindow w(test::MakeDocument(1), {});
  ui::ScopedMessageRecorder boxes;
  EXPECT_FALSE(w.SaveReport("/nonexistent/dir/report.fcr"));
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().icon, ui::MsgIcon::Error);
  // Only the beginning is compared; the reason after the colon is left open.
  EXPECT_TRUE(boxes.Last().text.startsWith(
      "The report could not be saved to \"/nonexistent/dir/report.fcr\": "))
      << boxes.Last().text.toStdString();
}

TEST(PreviewWindow, PrintThatFailsGivesAnError) {
  PrinterSettings settings;
  // With an output file set no printer is needed, so the failure comes from the folder that does
  // not exist.
  settings.outputFileName = "/nonexistent/dir/report.pdf";
  PreviewWindow w(test::MakeDocument(1), settings);
  ui::ScopedMessageRecorder boxes;
  w.PrintReport();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().icon, ui::MsgIcon::Error);
  EXPECT_EQ(boxes.Last().text, "The report could not be printed.");
}

TEST(PreviewWindow, PrintWithoutPrinterDoesNothing) {
  // Default settings name no output file, so with no printer installed there is nowhere to print
  // to. Unlike a failed print, this must stay silent.
  PreviewWindow w(test::MakeDocument(1), {});
  w.show();
  bool boxShown = false;
  QTimer timer;
  // If a modal box did open, Trigger would wait on it; the repeating timer notes the box and
  // closes it, so the test fails instead of hanging.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      boxShown = true;
      modal->close();
    }
  });
  timer.start(5);
  Trigger(w, "print");
  ASSERT_TRUE(testsupport::ProcessPendingEvents());  // a box shown later would be on its way by now
  EXPECT_FALSE(boxShown);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace report
