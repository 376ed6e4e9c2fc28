// Pages drawn onto a PDF printer and read back as text.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/report/previewwindow.h"
#include "platform/report/printing.h"
#include "tests/report/test_util.h"

namespace report {
namespace {

// Prints generated reports to PDF files in temporary folders and checks them through
// test::PdfPageCount, test::PdfText and the zlib headers of the file's streams. A job runs either
// as SetUpPrinter followed by PrintDocument on the caller's own printer, or as PrintPages from the
// settings alone. Further tests follow the settings through the printer, the preview window and
// its dialog, or draw pages with RenderPage into an image whose dark pixels are counted. Page
// sizes and item boxes are in tenths of a millimetre, so 2159 by 2794 is a Letter sheet.
TEST(PrintDocument, DrawsEveryPageInOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath("out.pdf");
  QPrinter printer(QPrinter::HighResolution);
  PrinterSettings settings;
  settings.outputFileName = path;
  ASSERT_TRUE(SetUpPrinter(printer, settings, QSizeF(2159, 2794)));
  ASSERT_TRUE(PrintDocument(test::MakeDocument(3), printer));
  EXPECT_EQ(test::PdfPageCount(path), 3);
  const QString text = test::PdfText(path);
  // indexOf gives -1 for a missing text, so a >= 0, b > a and c > b together prove that all three
  // are there and in page order.
  const qsizetype a = text.indexOf("Page 1 line 1"), b = text.indexOf("Page 1 line 3"),
                  c = text.indexOf("Page 3 line 2");
  EXPECT_GE(a, 0) << text.toStdString();
  EXPECT_GT(b, a);
  EXPECT_GT(c, b);
  EXPECT_TRUE(test::PdfText(path, 2, 2).contains("Page 2 line 2"));
}

TEST(PrintDocument, PageRangeAndCopies) {
  QTemporaryDir dir;
  const QString path = dir.filePath("range.pdf");
  QPrinter printer(QPrinter::HighResolution);
  PrinterSettings settings;
  settings.outputFileName = path;
  settings.firstPage = 2;
  settings.lastPage = 3;
  settings.copies = 2;
  ASSERT_TRUE(SetUpPrinter(printer, settings, QSizeF(2159, 2794)));
  ASSERT_TRUE(PrintDocument(test::MakeDocument(4), printer));
  EXPECT_EQ(test::PdfPageCount(path), 4);  // pages 2 and 3, twice
  const QString text = test::PdfText(path);
  EXPECT_FALSE(text.contains("Page 1 line 1"));
  EXPECT_FALSE(text.contains("Page 4 line 1"));
  // The page count alone could also come from four different pages; finding the same line twice
  // shows that page 2 really was repeated.
  EXPECT_EQ(text.count("Page 2 line 1"), 2);
}

TEST(PrintDocument, CancelAbortsTheJob) {
  QTemporaryDir dir;
  const QString path = dir.filePath("cancel.pdf");
  QPrinter printer(QPrinter::HighResolution);
  PrinterSettings settings;
  settings.outputFileName = path;
  ASSERT_TRUE(SetUpPrinter(printer, settings, QSizeF(2159, 2794)));
  int calls = 0;
  // The callback is asked with done at 0, 1 and 2; it agrees to the first two and refuses at 2.
  // That makes three calls, and a fourth would mean that printing went on after the refusal.
  EXPECT_FALSE(PrintDocument(test::MakeDocument(5), printer, [&](int done, int) {
    ++calls;
    return done < 2;
  }));
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(test::PdfPageCount(path), -1);  // no finished file
}

TEST(PrintDocument, LandscapePaperGetsTheWholePortraitPage) {
  QTemporaryDir dir;
  const QString path = dir.filePath("landscape.pdf");
  QPrinter printer(QPrinter::HighResolution);
  PrinterSettings settings;
  settings.outputFileName = path;
  settings.orientation = QPageLayout::Landscape;
  ASSERT_TRUE(SetUpPrinter(printer, settings, QSizeF(2159, 2794)));
  ReportDocument doc = test::MakeDocument(1);
  // The text lies 2600 to 2641 units down a page 2794 high, while a Letter sheet on its side is
  // only 2159 high. It can be on the paper only if the page is shrunk to fit.
  doc.pages[0].items.push_back({DrawItem::Kind::Text, QRectF(296, 2600, 1000, 41), Qt::black,
                                ReportFont("Arial", 10), "At the foot of the page"});
  ASSERT_TRUE(PrintDocument(doc, printer));
  EXPECT_TRUE(test::PdfText(path).contains("At the foot of the page"));
}

// The compression levels (the zlib header's FLEVEL: 0 fastest, 1 fast, 2 default, 3 best) of
// the compressed streams in a PDF file.
std::vector<int> ZlibLevels(const QString& path) {
  QFile file(path);
  // A file that can't be opened gives an empty list, which the caller's check on the number of
  // streams turns into a failure.
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = file.readAll();
  std::vector<int> levels;
  for (qsizetype at = data.indexOf("stream\n"); at >= 0; at = data.indexOf("stream\n", at + 1)) {
    // "endstream" ends in the same word, so a match right after "end" is no start of data. The
    // marker is 7 bytes long, so the two zlib header bytes are at + 7 and at + 8, and both must
    // lie inside the file.
    if ((at >= 3 && data.mid(at - 3, 3) == "end") || at + 8 >= data.size()) continue;
    const auto cmf = static_cast<unsigned char>(data[at + 7]);
    const auto flg = static_cast<unsigned char>(data[at + 8]);
    // A zlib header has method 8 in the low four bits of its first byte, and the two bytes read as
    // one big-endian number divide by 31. With 0x78 0x9C that is 30876 = 31 * 996, and 0x9C >> 6
    // gives level 2. Streams that fail the test are left out as not zlib data.
    if ((cmf & 0x0f) == 8 && (cmf * 256 + flg) % 31 == 0) levels.push_back(flg >> 6);
  }
  return levels;
}

// A print compresses its pages at a fast level (the PDF output's default would be zlib's
// own); the file reads back whole, and zlib's default is left as it was for everything else.
struct WayCase {
  const char* name;
  // Prints to the given path and tells whether it worked. The test expects three pages whichever
  // function is used, so each must print a document of three.
  bool (*print)(const QString& path);
};

// GoogleTest finds this overload by the argument's type and uses it to show a case by name in its
// messages.
void PrintTo(const WayCase& c, std::ostream* os) { *os << c.name; }

class PrintCompression : public ::testing::TestWithParam<WayCase> {};

TEST_P(PrintCompression, PagesAreCompressedFastAndReadBack) {
  QTemporaryDir dir;
  const QString path = dir.filePath("fast.pdf");
  ASSERT_TRUE(GetParam().print(path));
  EXPECT_EQ(test::PdfPageCount(path), 3);
  const QString text = test::PdfText(path);
  EXPECT_TRUE(text.contains("Page 1 line 1")) << text.toStdString();
  EXPECT_TRUE(text.contains("Page 3 line 3")) << text.toStdString();
  const std::vector<int> levels = ZlibLevels(path);
  EXPECT_GE(levels.size(), 3u);  // a stream per page and the font's
  // FLEVEL 1 is not zlib level 1: levels 2 to 5 write it, while level 1 writes 0, as
  // OutsideAPrintEveryLevelIsKept shows. A print set to level 1 would therefore fail here.
  for (int level : levels) EXPECT_EQ(level, 1);
  // After the print, a default compression is zlib's default again.
  const QByteArray packed = qCompress(QByteArray(4096, 'x'));  // a 4-byte size, then zlib's
  // Bytes 0 to 3 hold the size, byte 4 is the first zlib header byte and byte 5 the one with the
  // level, so the length is checked before byte 5 is read.
  ASSERT_GT(packed.size(), 6);
  EXPECT_EQ(static_cast<unsigned char>(packed[5]) >> 6, 2);
}

bool ByPrintDocument(const QString& path) {
  QPrinter printer(QPrinter::HighResolution);
  PrinterSettings settings;
  settings.outputFileName = path;
  // The && keeps a printer that could not be set up from being printed on.
  return SetUpPrinter(printer, settings, QSizeF(2159, 2794)) &&
         PrintDocument(test::MakeDocument(3), printer);
}

bool ByPrintPages(const QString& path) {
  PrinterSettings settings;
  settings.outputFileName = path;
  return PrintPages(test::MakeDocument(3), settings, nullptr);
}

// The name in each case becomes the end of the test's name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ways, PrintCompression,
                         ::testing::Values(WayCase{"PrintDocument", ByPrintDocument},
                                           WayCase{"PrintJob", ByPrintPages}),
                         [](const auto& info) { return std::string(info.param.name); });

// This plain TEST can share its suite name with the parameterized tests because those are
// registered under "Ways/PrintCompression", so the two fixture classes never meet in one suite.
TEST(PrintCompression, OutsideAPrintEveryLevelIsKept) {
  const QByteArray data(4096, 'x');
  for (int level : {-1, 1, 3, 6, 9})
    EXPECT_EQ(static_cast<unsigned char>(qCompress(data, level)[5]) >> 6, level == -1  ? 2
                                                                          : level == 1 ? 0
                                                                          : level < 6  ? 1
                                                                          : level == 6 ? 2
                                                                                       : 3)
        << level;
}

TEST(PrintPages, WithoutPrinterOrFileDoesNothing) {
  // A precondition of the test: the next line expects false because there is neither a printer nor
  // an output file, so it holds only on a machine with no printer installed.
  EXPECT_FALSE(PrinterInstalled());
  EXPECT_FALSE(PrintPages(test::MakeDocument(1), PrinterSettings{}, nullptr));
}

}  // namespace
}  // namespace report

namespace report {
namespace {

TEST(PrinterSetup, ConfirmedSettingsReadBackAsTheyWereMade) {
  QTemporaryDir dir;
  PrinterSettings made;
  made.outputFileName = dir.filePath("setup.pdf");
  made.copies = 3;
  made.firstPage = 2;
  made.lastPage = 5;
  made.orientation = QPageLayout::Landscape;
  QPrinter printer(QPrinter::HighResolution);
  ASSERT_TRUE(SetUpPrinter(printer, made, QSizeF(2159, 2794)));
  const PrinterSettings back = SettingsFromPrinter(printer);
  EXPECT_EQ(back.outputFileName, made.outputFileName);
  EXPECT_EQ(back.copies, 3);
  EXPECT_EQ(back.firstPage, 2);
  EXPECT_EQ(back.lastPage, 5);
  EXPECT_EQ(back.orientation, QPageLayout::Landscape);
  // The paper is still the upright Letter size although the job is landscape, since QPageLayout
  // keeps size and orientation apart.
  EXPECT_TRUE(printer.pageLayout().pageSize().isEquivalentTo(QPageSize(QPageSize::Letter)));
  // With fullPage on, the painter's origin is the corner of the paper, not of the printable area.
  EXPECT_TRUE(printer.fullPage());
}

TEST(PrinterSetup, ThePreviewPrintsWithTheSettingsItWasGiven) {
  QTemporaryDir dir;
  PrinterSettings settings;
  settings.outputFileName = dir.filePath("preview.pdf");
  settings.firstPage = 2;
  settings.lastPage = 2;
  // The window starts with default settings, so the single page 2 found below can only come from
  // SetSettings.
  PreviewWindow w(test::MakeDocument(3), {});
  w.SetSettings(settings);  // as a confirmed printer setup leaves them
  w.show();
  w.PrintReport();
  EXPECT_EQ(test::PdfPageCount(settings.outputFileName), 1);
  EXPECT_TRUE(test::PdfText(settings.outputFileName).contains("Page 2 line 1"));
}

TEST(PrinterSetup, ConfirmingTheDialogPassesTheSettingsOn) {
  QTemporaryDir dir;
  PrinterSettings settings;
  settings.outputFileName = dir.filePath("confirmed.pdf");
  settings.copies = 2;
  PreviewWindow w(test::MakeDocument(3), settings);
  QSignalSpy changed(&w, &PreviewWindow::SettingsChanged);
  // PrinterSetup does not return until its dialog is answered, so the answer has to be queued
  // first; it runs inside the dialog's own event loop.
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()))
      dialog->accept();
  });
  w.PrinterSetup();
  ASSERT_EQ(changed.count(), 1);
  const auto passed = changed.at(0).at(0).value<PrinterSettings>();
  EXPECT_EQ(passed.outputFileName, settings.outputFileName);
  EXPECT_EQ(passed.copies, 2);
  EXPECT_EQ(w.Settings().outputFileName, settings.outputFileName);
}

TEST(PrintProgressWindow, CancelStopsThePrinting) {
  QTemporaryDir dir;
  PrinterSettings settings;
  settings.outputFileName = dir.filePath("cancelled.pdf");
  PrintProgress progress;
  EXPECT_EQ(progress.windowTitle(), "Printing progress");
  progress.show();
  QPushButton* cancel = progress.findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), "Cancel");
  // Queued before PrintPages is called, the click arrives when printing lets events through. The
  // 200 pages keep the job running long enough for that, and with the button as context the click
  // is dropped if the button is gone.
  QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
  EXPECT_FALSE(PrintPages(test::MakeDocument(200), settings, &progress));
  EXPECT_TRUE(progress.Cancelled());
  EXPECT_FALSE(QFile::exists(settings.outputFileName));
}

}  // namespace
}  // namespace report

namespace report {
namespace {

// Dark pixels of `image` inside `r`.
int DarkPixels(const QImage& image, const QRect& r) {
  int n = 0;
  // QRect's bottom() and right() are the last row and column inside it, hence <=. A rectangle at y
  // 140 with height 40 covers rows 140 to 179. It must lie within the image, as pixel() has no
  // valid answer outside.
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ++n;
  return n;
}

TEST(RenderPage, WhatIsDrawnLaterCoversWhatItOverlaps) {
  const QFont font = ReportFont(QStringLiteral("Arial"), 10);
  ReportPage page{QSizeF(2159, 2794), {}};
  page.items.push_back({DrawItem::Kind::Text, QRectF(100, 100, 400, 41), Qt::black, font,
                        QStringLiteral("Covered")});
  page.items.push_back(
      {DrawItem::Kind::Text, QRectF(100, 300, 400, 41), Qt::black, font, QStringLiteral("Shown")});
  page.items.push_back({DrawItem::Kind::FillRect, QRectF(90, 90, 500, 70), Qt::white, {}, {}});
  page.items.push_back({DrawItem::Kind::Text, QRectF(100, 500, 400, 41), Qt::black, font,
                        QStringLiteral("Also shown")});
  // Half the page size at the scale of 0.5 used below: 1079.5 rounded up to 1080, and 1397.
  QImage image(1080, 1397, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the image is read.
    QPainter painter(&image);
    RenderPage(painter, page, QPointF(0, 0), 0.5);
  }
  // The fill lands on x 45 to 295 and y 45 to 80, so this area holds all of it with a small
  // margin; any dark pixel would belong to the covered text.
  EXPECT_EQ(DarkPixels(image, QRect(40, 40, 260, 45)), 0);
  EXPECT_GT(DarkPixels(image, QRect(40, 140, 260, 40)), 20);
  EXPECT_GT(DarkPixels(image, QRect(40, 240, 260, 40)), 20);
}

// A fill drawn after texts covers each text it overlaps, in whatever order the texts came
// and however far apart on the page the others lie: nothing dark is left inside it.
struct CoverCase {
  const char* name;
  std::vector<QRectF> texts;  // "Covered" in the first box, "Shown" in the others
  // May have a negative size: (590, 160, -500, -70) is the same area as (90, 90, 500, 70).
  QRectF fill;
  qreal coveredPoints = 10;  // the first text's size
};

void PrintTo(const CoverCase& c, std::ostream* os) { *os << c.name; }

class FillAfterTexts : public ::testing::TestWithParam<CoverCase> {};

TEST_P(FillAfterTexts, CoversTheTextItOverlaps) {
  const CoverCase& c = GetParam();
  const QFont font = ReportFont(QStringLiteral("Arial"), 10);
  ReportPage page{QSizeF(2159, 2794), {}};
  // Only the first text is meant to be covered. The fill is added after all of them, so it is last
  // in drawing order wherever the boxes lie.
  for (std::size_t i = 0; i < c.texts.size(); ++i)
    page.items.push_back({DrawItem::Kind::Text, c.texts[i], Qt::black,
                          i == 0 ? ReportFont(QStringLiteral("Arial"), c.coveredPoints) : font,
                          i == 0 ? QStringLiteral("Covered") : QStringLiteral("Shown")});
  page.items.push_back({DrawItem::Kind::FillRect, c.fill, Qt::white, {}, {}});
  QImage image(1080, 1397, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    RenderPage(painter, page, QPointF(0, 0), 0.5);
  }
  auto pixels = [](const QRectF& r) { return QRectF(r.topLeft() * 0.5, r.size() * 0.5).toRect(); };
  // Without normalized() a negative size would give an empty loop in DarkPixels and a check that
  // can't fail. The one-pixel inset leaves out edges that rounding may shift: (90, 90, 500, 70)
  // becomes (45, 45, 250, 35) and then (46, 46, 248, 33).
  EXPECT_EQ(DarkPixels(image, pixels(c.fill.normalized()).adjusted(1, 1, -1, -1)), 0);
  for (std::size_t i = 1; i < c.texts.size(); ++i)
    EXPECT_GT(DarkPixels(image, pixels(c.texts[i])), 20) << "text " << i;
}

std::vector<QRectF> Column(qreal top, int count) {
  std::vector<QRectF> boxes;
  // Boxes 41 high at steps of 60 leave gaps of 19, and x 1200 lies to the right of every fill in
  // CoverCases, so no fill touches them.
  for (int i = 0; i < count; ++i) boxes.emplace_back(1200, top + 60 * i, 400, 41);
  return boxes;
}

std::vector<CoverCase> CoverCases() {
  std::vector<CoverCase> cases;
  // Laid out below texts that came after it.
  std::vector<QRectF> below = {QRectF(100, 2000, 400, 41)};
  // The last of the 30 boxes spans 1840 to 1881, still above the fill that starts at 1990.
  for (const QRectF& r : Column(100, 30)) below.push_back(r);
  cases.push_back({"BelowTextsThatCameLater", below, QRectF(90, 1990, 500, 70)});
  // Above a column of texts laid out before it.
  std::vector<QRectF> above = Column(300, 30);
  above.insert(above.begin(), QRectF(100, 100, 400, 41));
  cases.push_back({"AboveTextsThatCameEarlier", above, QRectF(90, 90, 500, 70)});
  // A tall text, starting far above the fill that reaches only its lower part, and more
  // texts below it.
  std::vector<QRectF> tall = {QRectF(100, 100, 900, 260)};
  for (const QRectF& r : Column(400, 30)) tall.push_back(r);
  // 72 points are one inch, or 254 units, close to the box's height of 260. The fill spans only
  // 250 to 310 of a box running from 100 to 360, so the text's top is far from the fill it must
  // stay under.
  cases.push_back({"TallTextReachedAtItsFoot", tall, QRectF(90, 250, 1000, 60), 72});
  // A fill given with its corners swapped (a negative size, as a report file may hold).
  cases.push_back({"FillWithNegativeSize", above, QRectF(590, 160, -500, -70)});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Orders, FillAfterTexts, ::testing::ValuesIn(CoverCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace report
