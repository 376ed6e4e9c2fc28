// The application's style: the overflow buttons' icons, read on first use, as the platform's;
// the tab page's frame and scroll bars, drawn in bands, pixel for pixel as the platform's.
#include "platform/ui/style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/casename.h"

namespace {

struct IconCase {
  const char* name;
  QStyle::StandardPixmap which;
  Qt::LayoutDirection direction;
};

void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

class StyleIconTest : public testing::TestWithParam<IconCase> {
 protected:
  // Gives null when the application runs under another style, which the test checks before it
  // compares anything.
  static const ui::Style* AppStyle() {
    return dynamic_cast<const ui::Style*>(QApplication::style());
  }
};

// Compares the icon with that of the base style in three ways: the sizes it offers, the pixmaps it
// gives and what it paints. An icon that is read late could match in one and differ in another.
TEST_P(StyleIconTest, IsTheBaseStylesIcon) {
  const ui::Style* style = AppStyle();
  ASSERT_NE(style, nullptr) << "Initialize puts ui::Style over the application's style";
  QStyleOption option;
  // The direction goes in through the option, as the icon for right-to-left layouts may be a
  // different picture.
  option.direction = GetParam().direction;
  const QIcon ours = style->standardIcon(GetParam().which, &option);
  const QIcon base = style->baseStyle()->standardIcon(GetParam().which, &option);
  // Without an icon in the base style the comparisons would pass with two empty ones.
  ASSERT_FALSE(base.isNull());
  EXPECT_FALSE(ours.isNull());
  EXPECT_EQ(ours.availableSizes(), base.availableSizes());
  for (const int side : {8, 16, 24, 32}) {
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
      const QSize size(side, side);
      EXPECT_EQ(ours.actualSize(size, mode), base.actualSize(size, mode)) << side;
      EXPECT_EQ(ours.pixmap(size, mode).toImage(), base.pixmap(size, mode).toImage()) << side;
      // Drawn into a rectangle wider than the icon, as a tool button draws it.
      QImage a(side * 2, side, QImage::Format_ARGB32_Premultiplied);
      QImage b = a;
      // A new QImage has undefined contents, so both are cleared; otherwise leftover pixels could
      // make them differ.
      a.fill(Qt::transparent);
      b.fill(Qt::transparent);
      QPainter pa(&a);
      ours.paint(&pa, a.rect(), Qt::AlignCenter, mode);
      pa.end();
      QPainter pb(&b);
      base.paint(&pb, b.rect(), Qt::AlignCenter, mode);
      pb.end();
      EXPECT_EQ(a, b) << side;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Icons, StyleIconTest,
    testing::Values(IconCase{"HorizontalExtension", QStyle::SP_ToolBarHorizontalExtensionButton,
                             Qt::LeftToRight},
                    IconCase{"HorizontalExtensionRtl", QStyle::SP_ToolBarHorizontalExtensionButton,
                             Qt::RightToLeft},
                    IconCase{"VerticalExtension", QStyle::SP_ToolBarVerticalExtensionButton,
                             Qt::LeftToRight},
                    IconCase{"MessageBoxCritical", QStyle::SP_MessageBoxCritical, Qt::LeftToRight}),
    [](const testing::TestParamInfo<IconCase>& info) { return std::string(info.param.name); });

// The menu bar creates this button itself, with an icon from the application's style, so the test
// sees whether an icon read on first use also arrives by that way. The name is the one Qt gives
// the button.
TEST(StyleTest, MenuBarOverflowButtonGetsItsIcon) {
  QMenuBar bar;
  auto* extension = bar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
  ASSERT_NE(extension, nullptr);
  const auto* style = dynamic_cast<const ui::Style*>(QApplication::style());
  ASSERT_NE(style, nullptr);
  const QIcon base = style->baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
  ASSERT_FALSE(base.isNull());
  EXPECT_EQ(extension->icon().pixmap(16).toImage(), base.pixmap(16).toImage());
}

// ---- The tab page's frame, drawn in bands ----

struct DrawCase {
  const char* name;
  QSize size;
  // Cases that name no shape have their tabs above the page.
  QTabBar::Shape shape = QTabBar::RoundedNorth;
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

// A background with every pixel different, so that a line drawn twice or left out shows.
QImage Canvas(const QSize& size) {
  // Pixel (1, 2) gets red 7, green 10 and blue 3. The pattern depends on the position alone, so a
  // second call gives the same untouched background to compare with.
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x)
      image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
  }
  return image;
}

// Draws the frame once with the given style. The image is 24 pixels larger each way, so the frame
// still fits when it is moved by up to 11 pixels, and anything painted past its edge shows as
// well.
QImage Draw(const QStyle& style, const DrawCase& c, QPointF offset) {
  const QRect rect(QPoint(0, 0), c.size);
  QImage image = Canvas(c.size + QSize(24, 24));
  QPainter p(&image);
  p.translate(offset);
  QStyleOptionTabWidgetFrame option;
  option.rect = rect;
  option.palette = QApplication::palette();
  option.state = QStyle::State_Enabled;
  option.shape = c.shape;
  option.tabBarSize = QSize(248, 24);
  option.lineWidth = 1;
  style.drawPrimitive(QStyle::PE_FrameTabWidget, &option, &p);
  p.end();
  return image;
}

// Returns -1 when the images cannot be compared pixel by pixel, so that a check for 0 fails
// instead of reading outside the smaller one.
int DifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return -1;
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
  }
  return differing;
}

// Runs `check(key, base, ours)` for each installed style: the style alone, and ui::Style over
// another instance of it.
template <class Check>
void ForEachStyle(const Check& check) {
  const QStringList keys = QStyleFactory::keys();
  ASSERT_FALSE(keys.isEmpty());
  for (const QString& key : keys) {
    std::unique_ptr<QStyle> base(QStyleFactory::create(key));
    ASSERT_NE(base, nullptr);
    // A proxy style takes ownership of the style it is given, so `ours` needs an instance of its
    // own; `base` is deleted by its unique_ptr.
    const ui::Style ours(QStyleFactory::create(key));
    check(key, *base, ours);
  }
}

class StyleBandTest : public testing::TestWithParam<DrawCase> {};

// Runs every installed style at three offsets. The base style's picture is the measure, so no
// stored images are needed and the test holds for whatever styles are present.
TEST_P(StyleBandTest, DrawsTheBaseStylesPixels) {
  const DrawCase& c = GetParam();
  ForEachStyle([&](const QString& key, const QStyle& base, const ui::Style& ours) {
    // Whole-pixel offsets are drawn in bands; a fractional one in one pass as the base does.
    for (const QPointF offset : {QPointF(0, 0), QPointF(5, 11), QPointF(3.5, 0.25)}) {
      const QImage expected = Draw(base, c, offset);
      const QImage got = Draw(ours, c, offset);
      // If the base style drew nothing, two blank canvases would count as equal.
      ASSERT_TRUE(expected != Canvas(expected.size())) << key.toStdString() << ": nothing drawn";
      EXPECT_EQ(DifferingPixels(got, expected), 0)
          << key.toStdString() << " at (" << offset.x() << ", " << offset.y() << ")";
    }
  });
}

INSTANTIATE_TEST_SUITE_P(
    Frames, StyleBandTest,
    testing::Values(DrawCase{"MainWindowsPage", QSize(753, 449)},
                    DrawCase{"TabsBelow", QSize(400, 200), QTabBar::RoundedSouth},
                    DrawCase{"TabsLeft", QSize(300, 301), QTabBar::RoundedWest},
                    DrawCase{"TabsRight", QSize(200, 91), QTabBar::RoundedEast},
                    DrawCase{"OneBandAndALine", QSize(120, 61)},
                    DrawCase{"TooLowForBands", QSize(300, 45)}),
    [](const testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

// ---- Scroll bars, drawn in bands ----

struct BarCase {
  // Describes one state of a scroll bar. The range starts at 0, and `length` is the size along the
  // bar; its thickness comes from the style.
  Qt::Orientation orientation;
  int length;
  int maximum;
  int value;
  bool enabled = true;
  QStyle::SubControl active = QStyle::SC_None;
  // Has an effect only together with an active part.
  bool pressed = false;
};

// Builds a readable description: the second of the active bars gives "vertical 400 px, range 100,
// value 50, slider pressed". Parts that are at their default are left out.
void PrintTo(const BarCase& c, std::ostream* os) {
  *os << (c.orientation == Qt::Vertical ? "vertical " : "horizontal ") << c.length << " px, range "
      << c.maximum << ", value " << c.value;
  if (!c.enabled) *os << ", disabled";
  if (c.active != QStyle::SC_None) {
    switch (c.active) {
      case QStyle::SC_ScrollBarSlider:
        *os << ", slider";
        break;
      case QStyle::SC_ScrollBarSubLine:
        *os << ", line up";
        break;
      case QStyle::SC_ScrollBarAddLine:
        *os << ", line down";
        break;
      case QStyle::SC_ScrollBarSubPage:
        *os << ", page up";
        break;
      // Of the parts used in the cases, SC_ScrollBarAddPage is the one that ends up here.
      default:
        *os << ", page down";
        break;
    }
    *os << (c.pressed ? " pressed" : " hovered");
  }
}

// How the painter stands when the bar is drawn.
struct Setting {
  QImage::Format format;
  QPointF offset;
  // A rectangle and a region of several rectangles are kept apart because drawing in bands has to
  // respect the painter's clip in both forms.
  enum Clip { kNone, kRectangle, kRegion } clip;
};

// The formats a widget's backing store comes in.
constexpr QImage::Format kFormats[] = {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32,
                                       QImage::Format_ARGB32, QImage::Format_RGB16};

const char* FormatName(QImage::Format format) {
  switch (format) {
    case QImage::Format_RGB32:
      return "RGB32";
    case QImage::Format_ARGB32:
      return "ARGB32";
    case QImage::Format_RGB16:
      return "RGB16";
    // Stands for Format_ARGB32_Premultiplied, the one format in kFormats without a case of its
    // own.
    default:
      return "ARGB32 premultiplied";
  }
}

// Names the style and the painter's setting in a failure message, since one test goes through many
// combinations.
std::string Describe(const QString& style, const Setting& s) {
  std::ostringstream out;
  out << style.toStdString() << ", " << FormatName(s.format) << " at (" << s.offset.x() << ", "
      << s.offset.y() << ")"
      << (s.clip == Setting::kRectangle ? ", clipped to a rectangle"
          : s.clip == Setting::kRegion  ? ", clipped to a region"
                                        : "");
  return out.str();
}

// A background with every pixel different and, where it can be, translucent, so that a blend
// done twice, left out or done on the wrong pixels shows.
QImage Backdrop(const QSize& size, QImage::Format format) {
  // Filled in plain ARGB32, where setPixel takes the colour and the alpha as they are, and
  // converted at the end. Formats without alpha lose the translucency there.
  QImage image(size, QImage::Format_ARGB32);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x)
      image.setPixel(x, y,
                     qRgba((x * 7) % 256, (y * 5) % 256, (x + y) % 256, (x * 3 + y * 11) % 256));
  }
  return image.convertToFormat(format);
}

// The thickness is asked of the style being drawn. Should the two styles disagree on it, the
// images differ in size and DifferingPixels() reports -1.
QSize BarSize(const QStyle& style, const BarCase& c) {
  const int extent = style.pixelMetric(QStyle::PM_ScrollBarExtent);
  return c.orientation == Qt::Vertical ? QSize(extent, c.length) : QSize(c.length, extent);
}

// Draws the bar straight from an option, which allows states that would otherwise need a real
// pointer. The image has a margin of 24 pixels for the offset and for stray pixels.
QImage DrawBar(const QStyle& style, const BarCase& c, const Setting& s) {
  const QSize size = BarSize(style, c);
  QImage image = Backdrop(size + QSize(24, 24), s.format);
  QPainter p(&image);
  p.translate(s.offset);
  if (s.clip == Setting::kRectangle) {
    // The clip is set after the translation and so moves with the bar. For a vertical bar of 400
    // pixels it starts at y = 133 and is 140 high, cutting through the middle of the bar.
    p.setClipRect(QRect(2, size.height() / 3, size.width(), size.height() / 3 + 7));
  } else if (s.clip == Setting::kRegion) {
    // Two separate rectangles: for the same bar the upper one covers y from 0 to 99, the lower one
    // 200 to 399 at half the width, leaving a gap between them.
    p.setClipRegion(QRegion(0, 0, size.width(), size.height() / 4) +
                    QRegion(3, size.height() / 2, size.width() / 2, size.height() / 2));
  }
  QStyleOptionSlider option;
  option.rect = QRect(QPoint(0, 0), size);
  option.palette = QApplication::palette();
  option.state = c.enabled ? QStyle::State_Enabled : QStyle::State_None;
  // The orientation is given twice because styles may look at either the state flag or the field.
  if (c.orientation == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
  option.orientation = c.orientation;
  option.minimum = 0;
  option.maximum = c.maximum;
  option.sliderPosition = c.value;
  option.sliderValue = c.value;
  option.singleStep = 1;
  // A range of 100 gives a page of 10. The lower limit keeps the page from becoming 0 with a range
  // below 10.
  option.pageStep = std::max(1, c.maximum / 10);
  option.subControls = QStyle::SC_All;
  option.activeSubControls = c.active;
  // A part counts as hovered as soon as it is active; pressing adds the sunken state to that.
  if (c.active != QStyle::SC_None) {
    option.state |= QStyle::State_MouseOver;
    if (c.pressed) option.state |= QStyle::State_Sunken;
  }
  style.drawComplexControl(QStyle::CC_ScrollBar, &option, &p);
  p.end();
  return image;
}

class StyleScrollBarTest : public testing::TestWithParam<BarCase> {};

// Four formats, three offsets and three clips make 36 comparisons for each style. The format
// matters because blending in bands must round the same way as blending in one pass.
TEST_P(StyleScrollBarTest, DrawsTheBaseStylesPixels) {
  const BarCase& c = GetParam();
  ForEachStyle([&](const QString& key, const QStyle& base, const ui::Style& ours) {
    for (const QImage::Format format : kFormats) {
      // Whole-pixel offsets are drawn in bands; a fractional one in one pass as the base does.
      for (const QPointF offset : {QPointF(0, 0), QPointF(5, 11), QPointF(3.5, 0.25)}) {
        for (const auto clip : {Setting::kNone, Setting::kRectangle, Setting::kRegion}) {
          const Setting setting{format, offset, clip};
          const QImage expected = DrawBar(base, c, setting);
          const QImage got = DrawBar(ours, c, setting);
          // Checks that the clip has left something of the bar to compare.
          ASSERT_NE(expected, Backdrop(expected.size(), format))
              << key.toStdString() << ": nothing drawn";
          EXPECT_EQ(DifferingPixels(got, expected), 0) << Describe(key, setting);
        }
      }
    }
  });
}

// A real scroll bar, drawn through a widget's paint: the painter's device is the widget, the
// engine's the image, and the region painted is the engine's system clip.
QImage RenderBar(QStyle* style, const BarCase& c, QImage::Format format, const QRegion& region) {
  QScrollBar bar(c.orientation);
  bar.setStyle(style);
  // The range has to come before the value: setValue() limits its argument to the current range,
  // and a value of 333333 would be cut to the default maximum of 99.
  bar.setRange(0, c.maximum);
  bar.setPageStep(std::max(1, c.maximum / 10));
  bar.setValue(c.value);
  bar.setEnabled(c.enabled);
  // The size comes from the given style, so it is set by hand instead of by a layout.
  bar.resize(BarSize(*style, c));
  QImage image = Backdrop(bar.size() + QSize(24, 24), format);
  // The bar lands at (7, 9), inside the margin. An empty region means the whole widget.
  // DrawChildren alone leaves out the window background, which would otherwise cover the backdrop.
  bar.render(&image, QPoint(7, 9), region, QWidget::DrawChildren);
  return image;
}

class StyleScrollBarWidgetTest : public testing::TestWithParam<BarCase> {};

// Repeats the comparison with real widgets, where Qt sets up the painter. Each widget is gone
// again before the style it borrowed, as setStyle() does not take ownership.
TEST_P(StyleScrollBarWidgetTest, DrawsTheBaseStylesPixels) {
  const BarCase& c = GetParam();
  for (const QString& key : QStyleFactory::keys()) {
    std::unique_ptr<QStyle> base(QStyleFactory::create(key));
    ui::Style ours(QStyleFactory::create(key));
    const QSize size = BarSize(*base, c);
    // Two strips with a gap between them. For a vertical bar of 400 pixels they cover y from 0 to
    // 132 and from 200 to 332, the second drawn in by two pixels on both sides.
    const QRegion part = QRegion(0, 0, size.width(), size.height() / 3) +
                         QRegion(2, size.height() / 2, size.width() - 4, size.height() / 3);
    for (const QImage::Format format : kFormats) {
      for (const QRegion& region : {QRegion(), part}) {
        const QImage expected = RenderBar(base.get(), c, format, region);
        ASSERT_NE(expected, Backdrop(expected.size(), format)) << key.toStdString();
        EXPECT_EQ(DifferingPixels(RenderBar(&ours, c, format, region), expected), 0)
            << key.toStdString() << ", " << FormatName(format)
            << (region.isEmpty() ? "" : ", part of it");
      }
    }
    // Grabbed, the bar paints on a pixmap.
    auto grab = [&](QStyle* style) {
      // Built afresh for each style, so that nothing from one drawing carries over to the other.
      // The page step stays at its default in both.
      QScrollBar bar(c.orientation);
      bar.setStyle(style);
      bar.setRange(0, c.maximum);
      bar.setValue(c.value);
      bar.setEnabled(c.enabled);
      bar.resize(size);
      return bar.grab().toImage();
    };
    EXPECT_EQ(DifferingPixels(grab(&ours), grab(base.get())), 0)
        << key.toStdString() << ", grabbed";
  }
}

// Lengths about the bands' height and well over it; the slider at either end and between.
const BarCase kBars[] = {
    {Qt::Vertical, 40, 100, 0},
    {Qt::Vertical, 121, 100, 100},
    {Qt::Vertical, 100, 100, 0},
    {Qt::Vertical, 100, 100, 50},
    {Qt::Vertical, 400, 100, 0},
    {Qt::Vertical, 400, 100, 50},
    {Qt::Vertical, 400, 100, 100},
    {Qt::Vertical, 400, 100, 37, false},
    {Qt::Vertical, 1000, 1000000, 0},
    {Qt::Vertical, 1000, 1000000, 333333},
    {Qt::Vertical, 1000, 1000000, 1000000},
    {Qt::Vertical, 1000, 1000000, 999999, false},
    {Qt::Horizontal, 40, 100, 100},
    {Qt::Horizontal, 100, 100, 50},
    {Qt::Horizontal, 400, 100, 0},
    {Qt::Horizontal, 1000, 1000000, 500000},
};

// A part under the mouse, or pressed: only an option says so without a real pointer.
const BarCase kActiveBars[] = {
    {Qt::Vertical, 400, 100, 50, true, QStyle::SC_ScrollBarSlider},
    {Qt::Vertical, 400, 100, 50, true, QStyle::SC_ScrollBarSlider, true},
    {Qt::Vertical, 400, 100, 50, true, QStyle::SC_ScrollBarSubLine, true},
    {Qt::Vertical, 400, 100, 50, true, QStyle::SC_ScrollBarAddLine},
    {Qt::Vertical, 400, 100, 20, true, QStyle::SC_ScrollBarAddPage, true},
    {Qt::Horizontal, 400, 100, 50, true, QStyle::SC_ScrollBarSlider, true},
};

INSTANTIATE_TEST_SUITE_P(Bars, StyleScrollBarTest, testing::ValuesIn(kBars),
                         testsupport::PrintedName());
// A suite with two instantiations needs a different prefix for each, hence "ActiveBars". These
// cases are not given to the widget test, because RenderBar() does not use the active part.
INSTANTIATE_TEST_SUITE_P(ActiveBars, StyleScrollBarTest, testing::ValuesIn(kActiveBars),
                         testsupport::PrintedName());
INSTANTIATE_TEST_SUITE_P(Bars, StyleScrollBarWidgetTest, testing::ValuesIn(kBars),
                         testsupport::PrintedName());

}  // namespace
