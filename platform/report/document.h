// The produced report: its pages, each a list of drawing items (filled rectangles and runs
// of text) in tenths of a millimetre from the paper's top left corner. One production feeds
// the preview, the printer and the saved report file alike.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

class QPainter;

namespace report {

struct DrawItem {
  enum class Kind : quint8 { FillRect = 1, Text = 2 };
  Kind kind = Kind::FillRect;
  // FillRect: the area filled. Text: the run's box as laid out, one line high and as wide as
  // the text; the text starts at its top left corner and never reaches past its right edge.
  QRectF rect;
  QColor color;
  QFont font;    // Text only
  QString text;  // Text only
};

struct ReportPage {
  QSizeF size;  // the paper, tenths of a millimetre
  std::vector<DrawItem> items;
};

struct ReportDocument {
  std::vector<ReportPage> pages;
};

// Draws `page` with its top left corner at `origin` (device pixels), at `pixelsPerUnit`
// device pixels per tenth of a millimetre. Fonts are scaled to match, whatever the
// device's own resolution; where the device's font engine draws a run wider than it was
// laid out (screens round font sizes to whole pixels and hint glyphs), the run is drawn a
// little smaller so that it keeps to its box.
void RenderPage(QPainter& painter, const ReportPage& page, QPointF origin, qreal pixelsPerUnit);

// Tenths of a millimetre per inch, the unit in which lengths are stored.
inline constexpr qreal kUnitsPerInch = 254.0;

}  // namespace report
