// Produced pages drawn: text shaped once on a layout device and each item painted at the
// scale of the device it goes to (the preview's screen, a printer, a PDF file).
#include "platform/report/document.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace report {
namespace {

constexpr std::size_t kFontsKept = 32;  // per cache, which starts afresh when full
constexpr int kScreenDpi = 96;          // when a device tells no resolution
constexpr int kPdfSteps = 64;           // the PDF output's glyph places per pixel

// The layout's device: 254 dots per inch.
QPaintDevice& LayoutDevice() {
  static QImage device = [] {
    QImage image(1, 1, QImage::Format_RGB32);
    image.setDotsPerMeterX(kUnitsPerMetre);
    image.setDotsPerMeterY(kUnitsPerMetre);
    return image;
  }();
  return device;
}

// The layout's fonts at a device's size, kept across pages: making one costs a font engine.
const QRawFont& DeviceFont(const QRawFont& laidOut, qreal pixelsPerUnit) {
  struct Entry {
    QRawFont laidOut;
    qreal pixelsPerUnit;
    QRawFont scaled;
  };
  static std::vector<Entry>* cache = [] {
    auto* entries = new std::vector<Entry>;
    // Font engines go before the application does.
    qAddPostRoutine([] { cache->clear(); });
    return entries;
  }();
  for (const Entry& e : *cache)
    if (e.pixelsPerUnit == pixelsPerUnit && e.laidOut == laidOut) return e.scaled;
  if (cache->size() >= kFontsKept) cache->clear();
  QRawFont scaled = laidOut;
  scaled.setPixelSize(laidOut.pixelSize() * pixelsPerUnit);
  cache->push_back({laidOut, pixelsPerUnit, scaled});
  return cache->back().scaled;
}

// Qt's PDF output writes each glyph's place, a multiple of 1/64 pixel, as a step from the
// glyph before it in the same run, in nine significant digits, cut off beyond. Whether a
// step survives that whole: a step that does not would move every glyph after it.
bool WrittenWhole(qreal step) {
  const auto sixtyfourths = static_cast<qint64>(std::llround(std::abs(step) * kPdfSteps));
  int digits = 0;  // of the whole part
  for (qint64 whole = sixtyfourths / kPdfSteps; whole > 0; whole /= 10) ++digits;
  // 1/64 needs six decimals, 1/32 five, and so on; nine digits leave 9 - digits of them.
  int decimals = 6;
  for (qint64 f = sixtyfourths % kPdfSteps; f != 0 && f % 2 == 0; f /= 2) --decimals;
  if (sixtyfourths % kPdfSteps == 0) decimals = 0;
  return digits + decimals <= 9;
}

// std::round (halves away from zero) without its library call, which a print makes for
// every glyph.
qreal Round(qreal x) {
  if (!(std::abs(x) < 0x1p52)) return x;                          // whole already, or not a number
  const auto whole = static_cast<qreal>(static_cast<qint64>(x));  // towards zero
  const qreal rest = x - whole;                                   // exact
  return std::copysign(rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole, x);
}

bool StepWrittenWhole(QPointF from, QPointF to) {
  auto step = [](qreal a, qreal b) {  // between the places as the output rounds them
    return static_cast<qreal>(std::llround(b * kPdfSteps) - std::llround(a * kPdfSteps)) /
           kPdfSteps;
  };
  return WrittenWhole(step(from.x(), to.x())) && WrittenWhole(step(from.y(), to.y()));
}

// `font` as the layout's device resolves it, kept for the fonts that come again: a layout
// made on the device itself would resolve the font and look up its engines for every text.
const QFont& LayoutFont(const QFont& font) {
  struct Entry {
    QFont font;
    QFont resolved;
  };
  static std::vector<Entry>* cache = [] {
    auto* entries = new std::vector<Entry>;
    qAddPostRoutine([] { cache->clear(); });
    return entries;
  }();
  for (const Entry& e : *cache)
    if (e.font == font) return e.resolved;
  if (cache->size() >= kFontsKept) cache->clear();
  cache->push_back({font, QFont(font, &LayoutDevice())});
  return cache->back().resolved;
}

// The baseline's depth below a run's top for a laid-out font drawn at `fontScale` times its
// size on `device`, kept across pages.
qreal Ascent(const QFont& laidOut, qreal fontScale, QPaintDevice* device) {
  const int dpi = device ? device->logicalDpiY() : 0;  // 0: the screen's
  struct Entry {
    QFont font;
    qreal fontScale;
    int dpi;
    qreal ascent;
  };
  static std::vector<Entry>* cache = [] {
    auto* entries = new std::vector<Entry>;
    qAddPostRoutine([] { cache->clear(); });
    return entries;
  }();
  for (const Entry& e : *cache)
    if (e.fontScale == fontScale && e.dpi == dpi && e.font == laidOut) return e.ascent;
  if (cache->size() >= kFontsKept) cache->clear();
  QFont font = laidOut;
  font.setPointSizeF(laidOut.pointSizeF() * fontScale);
  cache->push_back({laidOut, fontScale, dpi, QFontMetricsF(font, device).ascent()});
  return cache->back().ascent;
}

}  // namespace

ShapedText ShapeText(const QString& text, const QFont& font) {
  ShapedText shaped;
  if (text.isEmpty()) return shaped;
  QTextLayout layout(text, LayoutFont(font));
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  // Keeps the glyphs that laying out the line made for the runs taken below; without it the
  // layout drops them at its end and shapes the text again.
  layout.setCacheEnabled(true);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return shaped;
  shaped.width = line.horizontalAdvance();
  // The line's own runs: the layout's would only merge those of one font across lines.
  shaped.glyphs = line.glyphRuns();
  const qreal baseline = line.ascent();
  for (QGlyphRun& run : shaped.glyphs) {
    QList<QPointF> positions = run.positions();
    for (QPointF& p : positions) p.ry() -= baseline;
    run.setPositions(positions);
  }
  return shaped;
}

namespace {

// Draws one page's items in order. Runs of one font and colour are gathered and drawn
// together, which costs the output a fraction of drawing them one by one. What is drawn keeps
// its order wherever it overlaps: a fill that reaches a gathered run (with a margin for glyphs
// that stand out of their box) draws the gathered runs first.
class PageRenderer {
 public:
  PageRenderer(QPainter& painter, const ReportPage& page, QPointF origin, qreal pixelsPerUnit)
      : painter_(painter), origin_(origin), pixelsPerUnit_(pixelsPerUnit) {
    // A font's point size becomes pixels at the device's own resolution; scale it so that it
    // lands at the size the page was laid out for.
    const int deviceDpi = painter.device() ? painter.device()->logicalDpiY() : kScreenDpi;
    fontScale_ = pixelsPerUnit * kUnitsPerInch / (deviceDpi > 0 ? deviceDpi : kScreenDpi);
    // On a printer's page each glyph goes to the nearest whole dot, at most a hundredth of a
    // millimetre away, which no print shows: the PDF output then writes each glyph's step in
    // a few digits instead of nine, and compresses that much less.
    wholeDots_ = deviceDpi >= 600;
    // Room enough for any batch: it saves growing them glyph by glyph.
    for (const DrawItem& item : page.items)
      for (const QGlyphRun& run : item.glyphs) pageGlyphs_ += run.glyphIndexes().size();
  }

  void Fill(const DrawItem& item) {
    const QRectF rect = ToDevice(item.rect);
    if (Reaches(rect)) DrawGathered();
    painter_.fillRect(rect, item.color);
  }

  void Text(const DrawItem& item) {
    const QRectF rect = ToDevice(item.rect);
    if (!lastFont_ || !(*lastFont_ == item.font)) {
      lastFont_ = &item.font;
      lastAscent_ = Ascent(item.font, fontScale_, painter_.device());
    }
    const QRectF box = rect.adjusted(-margin(), -margin(), margin(), margin());
    if (Reaches(box)) DrawGathered();  // runs that overlap keep their order
    const QPointF baseline(rect.left(), rect.top() + lastAscent_);
    const QList<QGlyphRun> runs =
        item.glyphs.isEmpty() ? ShapeText(item.text, item.font).glyphs : item.glyphs;
    for (const QGlyphRun& run : runs) Gather(run, baseline, item.color);
    Keep(box);
  }

  void DrawGathered() {
    for (Batch& b : batches_) {
      QGlyphRun run;
      run.setRawFont(b.font);
      run.setGlyphIndexes(b.glyphs);
      run.setPositions(b.positions);
      painter_.setPen(b.color);
      painter_.drawGlyphRun(QPointF(0, 0), run);
    }
    batches_.clear();
    gathered_.clear();
    tallest_ = 0;
  }

 private:
  struct Batch {
    QRawFont font;
    QColor color;
    QList<quint32> glyphs;
    QList<QPointF> positions;
  };

  qreal margin() const { return 5.0 * pixelsPerUnit_; }  // half a millimetre

  QRectF ToDevice(const QRectF& r) const {
    return QRectF(origin_.x() + r.x() * pixelsPerUnit_, origin_.y() + r.y() * pixelsPerUnit_,
                  r.width() * pixelsPerUnit_, r.height() * pixelsPerUnit_);
  }

  // The gathered boxes are kept in the order of their tops, mostly the order in which a page
  // is laid out, so that only those that start within a box's height above `rect` and above
  // its bottom are looked at (with a pixel to spare for rounding), not the whole page's.
  bool Reaches(const QRectF& r) const {
    const QRectF rect = r.isValid() ? r : r.normalized();
    const auto byTop = [](const QRectF& g, qreal top) { return g.top() < top; };
    auto it =
        std::lower_bound(gathered_.begin(), gathered_.end(), rect.top() - tallest_ - 1, byTop);
    for (; it != gathered_.end() && it->top() <= rect.bottom() + 1; ++it)
      if (it->intersects(rect)) return true;
    return false;
  }

  void Keep(const QRectF& b) {
    const QRectF box = b.isValid() ? b : b.normalized();  // meets what the box itself meets
    const auto byTop = [](qreal top, const QRectF& g) { return top < g.top(); };
    gathered_.insert(std::upper_bound(gathered_.begin(), gathered_.end(), box.top(), byTop), box);
    tallest_ = std::max(tallest_, box.height());
  }

  void Gather(const QGlyphRun& run, QPointF baseline, const QColor& color) {
    const QRawFont& font = DeviceFont(run.rawFont(), pixelsPerUnit_);
    auto b = std::find_if(batches_.begin(), batches_.end(),
                          [&](const Batch& x) { return x.color == color && x.font == font; });
    QList<QPointF> positions = run.positions();
    for (QPointF& p : positions) p = baseline + p * pixelsPerUnit_;
    if (wholeDots_)
      for (QPointF& p : positions) p = QPointF(Round(p.x()), Round(p.y()));
    if (b != batches_.end() && !positions.isEmpty() && !b->positions.isEmpty() &&
        !StepWrittenWhole(b->positions.back(), positions.front())) {
      DrawGathered();  // this run starts a batch of its own
      b = batches_.end();
    }
    if (b == batches_.end()) {
      b = batches_.insert(batches_.end(), Batch{font, color, {}, {}});
      b->glyphs.reserve(pageGlyphs_);
      b->positions.reserve(pageGlyphs_);
    }
    b->glyphs += run.glyphIndexes();
    b->positions += positions;
  }

  QPainter& painter_;
  QPointF origin_;
  qreal pixelsPerUnit_;
  qreal fontScale_ = 1;
  bool wholeDots_ = false;
  qsizetype pageGlyphs_ = 0;
  std::vector<Batch> batches_;
  std::vector<QRectF> gathered_;  // by their tops
  qreal tallest_ = 0;             // the tallest of them
  const QFont* lastFont_ = nullptr;
  qreal lastAscent_ = 0;
};

}  // namespace

void RenderPage(QPainter& painter, const ReportPage& page, QPointF origin, qreal pixelsPerUnit) {
  PageRenderer renderer(painter, page, origin, pixelsPerUnit);
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  for (const DrawItem& item : page.items) {
    if (item.kind == DrawItem::Kind::FillRect)
      renderer.Fill(item);
    else
      renderer.Text(item);
  }
  renderer.DrawGathered();
  painter.restore();
}

}  // namespace report
