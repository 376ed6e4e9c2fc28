// The application's style: the overflow buttons' icons, read on first use, as the platform's.
#include "platform/ui/style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>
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

}  // namespace
