// The application's style: the overflow buttons' icons, read on first use, as the platform's;
// the tab page's frame, drawn in bands, pixel for pixel as the platform's.
#include "platform/ui/style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
#include <memory>
#include <string>

namespace {

struct IconCase {
  const char* name;
  QStyle::StandardPixmap which;
  Qt::LayoutDirection direction;
};

void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

class StyleIconTest : public testing::TestWithParam<IconCase> {
 protected:
  static const ui::Style* AppStyle() {
    return dynamic_cast<const ui::Style*>(QApplication::style());
  }
};

TEST_P(StyleIconTest, IsTheBaseStylesIcon) {
  const ui::Style* style = AppStyle();
  ASSERT_NE(style, nullptr) << "Initialize puts ui::Style over the application's style";
  QStyleOption option;
  option.direction = GetParam().direction;
  const QIcon ours = style->standardIcon(GetParam().which, &option);
  const QIcon base = style->baseStyle()->standardIcon(GetParam().which, &option);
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
  QTabBar::Shape shape = QTabBar::RoundedNorth;
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

// A background with every pixel different, so that a line drawn twice or left out shows.
QImage Canvas(const QSize& size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x)
      image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
  }
  return image;
}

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

class StyleBandTest : public testing::TestWithParam<DrawCase> {};

TEST_P(StyleBandTest, DrawsTheBaseStylesPixels) {
  const DrawCase& c = GetParam();
  const QStringList keys = QStyleFactory::keys();
  ASSERT_FALSE(keys.isEmpty());
  for (const QString& key : keys) {
    std::unique_ptr<QStyle> base(QStyleFactory::create(key));
    ASSERT_NE(base, nullptr);
    const ui::Style ours(QStyleFactory::create(key));
    // Whole-pixel offsets are drawn in bands; a fractional one in one pass as the base does.
    for (const QPointF offset : {QPointF(0, 0), QPointF(5, 11), QPointF(3.5, 0.25)}) {
      const QImage expected = Draw(*base, c, offset);
      const QImage got = Draw(ours, c, offset);
      ASSERT_TRUE(expected != Canvas(expected.size())) << key.toStdString() << ": nothing drawn";
      int differing = 0;
      for (int y = 0; y < got.height(); ++y) {
        for (int x = 0; x < got.width(); ++x) differing += got.pixel(x, y) != expected.pixel(x, y);
      }
      EXPECT_EQ(differing, 0) << key.toStdString() << " at (" << offset.x() << ", " << offset.y()
                              << ")";
    }
  }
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

}  // namespace
