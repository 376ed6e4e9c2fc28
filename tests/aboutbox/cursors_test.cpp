// The screen's cursor table and the hyperlink label's hand cursor.
#include "platform/ui/cursors.h"

#include <gtest/gtest.h>

#include <QBitmap>
#include <QImage>
#include <QWidget>

#include "aboutbox/url1.h"

namespace {

// Uses a table of its own, so the entries written here never reach the screen's shared table.
TEST(CursorTable, EntriesAndTheDefault) {
  ui::CursorTable table;
  EXPECT_FALSE(table.Has(500));
  EXPECT_EQ(table.Cursor(500).shape(), Qt::ArrowCursor) << "no entry: the default cursor";
  EXPECT_EQ(table.Cursor(ui::crIBeam).shape(), Qt::IBeamCursor);
  table.SetCursor(500, QCursor(Qt::CrossCursor));
  EXPECT_EQ(table.Cursor(500).shape(), Qt::CrossCursor);
  table.SetCursor(500, QCursor(Qt::WaitCursor));
  EXPECT_EQ(table.Cursor(500).shape(), Qt::WaitCursor) << "the old entry is dropped";
  table.SetCursor(500, std::nullopt);
  EXPECT_FALSE(table.Has(500));
  EXPECT_EQ(table.Cursor(500).shape(), Qt::ArrowCursor);
}

TEST(CursorTable, ApplyShowsTheTablesCursor) {
  QWidget window;
  QWidget& w = *new QWidget(&window);
  ui::ScreenCursors().SetCursor(501, QCursor(Qt::CrossCursor));
  ui::ApplyCursor(w, 501);
  EXPECT_EQ(w.cursor().shape(), Qt::CrossCursor);
  ui::ApplyCursor(w, ui::crDefault);
  // The default cursor removes the widget's own cursor instead of setting an arrow, so the widget
  // shows its parent's again. A number without an entry does set an arrow, as the next call shows.
  EXPECT_FALSE(w.testAttribute(Qt::WA_SetCursor));
  ui::ApplyCursor(w, 502);  // no entry
  EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
  // The screen's table is shared by the whole program; the entry is removed so that later tests do
  // not meet it.
  ui::ScreenCursors().SetCursor(501, std::nullopt);
}

TEST(CursorResource, MissingResourceGivesNone) { EXPECT_FALSE(ui::LoadCursor(4711).has_value()); }

TEST(CursorResource, TheHandIs32By32MonochromeWithItsHotSpotTopLeft) {
  const std::optional<QCursor> hand = ui::LoadCursor(crLinkHand);
  ASSERT_TRUE(hand.has_value());
  EXPECT_EQ(hand->hotSpot(), QPoint(0, 0));
  // Both one-bit pictures are converted to a colour format so that pixels can be compared with
  // black. Black in the mask means the pixel is drawn, and black in the picture then means
  // outline; drawn but not black is white.
  const QImage picture = hand->bitmap().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage mask = hand->mask().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(picture.size(), QSize(32, 32));
  ASSERT_EQ(mask.size(), QSize(32, 32));
  auto opaque = [&](int x, int y) { return mask.pixelColor(x, y) == QColor(Qt::black); };
  auto black = [&](int x, int y) { return picture.pixelColor(x, y) == QColor(Qt::black); };

  // The top edge holds the fingertip only, four pixels right of the hot spot.
  for (int x = 0; x < 32; ++x) EXPECT_EQ(opaque(x, 0), x >= 3 && x <= 5) << x;
  EXPECT_TRUE(black(4, 0));
  EXPECT_FALSE(opaque(0, 0)) << "around the hand is transparent";
  EXPECT_FALSE(opaque(31, 31));
  // Outline black, inside white; no pixel is drawn outside the mask.
  EXPECT_TRUE(black(2, 3));
  EXPECT_TRUE(opaque(4, 3) && !black(4, 3));
  int white = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      if (!opaque(x, y)) {
        EXPECT_FALSE(black(x, y)) << x << "," << y;
      }
      if (opaque(x, y) && !black(x, y)) ++white;
    }
  // A bare outline would pass the checks above; this one demands a filled hand.
  EXPECT_GT(white, 100);
}

}  // namespace
