// The produced report: its pages, each a list of drawing items (filled rectangles and runs
// of text) in tenths of a millimetre from the paper's top left corner. One production feeds
// the preview, the printer and the saved report file alike.
#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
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
  // Text only: the run as it was shaped for the layout (see ShapeText), so that drawing it
  // does not shape it again. Empty when the run was not kept shaped (a page held for the
  // preview, a page read from a report file); such a run is shaped when it is drawn.
  QList<QGlyphRun> glyphs = {};
};

struct ReportPage {
  QSizeF size;  // the paper, tenths of a millimetre
  std::vector<DrawItem> items;
};

struct ReportDocument {
  std::vector<ReportPage> pages;
};

// A text shaped at the layout's resolution (254 dots per inch, one dot per tenth of a
// millimetre): its advance, and its glyphs placed from its start on its baseline.
struct ShapedText {
  qreal width = 0;
  QList<QGlyphRun> glyphs = {};
};
ShapedText ShapeText(const QString& text, const QFont& font);

// Draws `page` with its top left corner at `origin` (device pixels), at `pixelsPerUnit`
// device pixels per tenth of a millimetre. Fonts are scaled to match, whatever the
// device's own resolution; each glyph lands where the layout placed it, so that a run keeps
// to its box on any device.
void RenderPage(QPainter& painter, const ReportPage& page, QPointF origin, qreal pixelsPerUnit);

// Tenths of a millimetre per inch, the unit in which lengths are stored.
inline constexpr qreal kUnitsPerInch = 254.0;
// The same per metre: the dots per metre of the device pages are laid out on, one dot a unit.
inline constexpr int kUnitsPerMetre = 10000;

}  // namespace report
