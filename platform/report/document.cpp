#include "report/document.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <map>
#include <utility>
#include <vector>

namespace report {
namespace {

// The layout's device: 254 dots per inch.
QPaintDevice& LayoutDevice() {
  static QImage device = [] {
    QImage image(1, 1, QImage::Format_RGB32);
    image.setDotsPerMeterX(10000);
    image.setDotsPerMeterY(10000);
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
  if (cache->size() >= 32) cache->clear();
  QRawFont scaled = laidOut;
  scaled.setPixelSize(laidOut.pixelSize() * pixelsPerUnit);
  cache->push_back({laidOut, pixelsPerUnit, scaled});
  return cache->back().scaled;
}

}  // namespace

ShapedText ShapeText(const QString& text, const QFont& font) {
  ShapedText shaped;
  if (text.isEmpty()) return shaped;
  QTextLayout layout(text, font, &LayoutDevice());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return shaped;
  shaped.width = line.horizontalAdvance();
  shaped.glyphs = layout.glyphRuns();
  const qreal baseline = line.ascent();
  for (QGlyphRun& run : shaped.glyphs) {
    QList<QPointF> positions = run.positions();
    for (QPointF& p : positions) p.ry() -= baseline;
    run.setPositions(positions);
  }
  return shaped;
}

void RenderPage(QPainter& painter, const ReportPage& page, QPointF origin, qreal pixelsPerUnit) {
  // A font's point size becomes pixels at the device's own resolution; scale it so that it
  // lands at the size the page was laid out for.
  const int deviceDpi = painter.device() ? painter.device()->logicalDpiY() : 96;
  const qreal fontScale = pixelsPerUnit * kUnitsPerInch / (deviceDpi > 0 ? deviceDpi : 96);
  auto toDevice = [&](const QRectF& r) {
    return QRectF(origin.x() + r.x() * pixelsPerUnit, origin.y() + r.y() * pixelsPerUnit,
                  r.width() * pixelsPerUnit, r.height() * pixelsPerUnit);
  };

  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  std::map<QString, qreal> ascents;  // the baseline's depth, by the laid-out font's key
  for (const DrawItem& item : page.items) {
    const QRectF rect = toDevice(item.rect);
    if (item.kind == DrawItem::Kind::FillRect) {
      painter.fillRect(rect, item.color);
      continue;
    }
    const QString key = item.font.key();
    auto it = ascents.find(key);
    if (it == ascents.end()) {
      QFont font = item.font;
      font.setPointSizeF(item.font.pointSizeF() * fontScale);
      it = ascents.emplace(key, QFontMetricsF(font, painter.device()).ascent()).first;
    }
    const QPointF baseline(rect.left(), rect.top() + it->second);
    const QList<QGlyphRun> runs =
        item.glyphs.isEmpty() ? ShapeText(item.text, item.font).glyphs : item.glyphs;
    painter.setPen(item.color);
    for (const QGlyphRun& run : runs) {
      QList<QPointF> positions = run.positions();
      for (QPointF& p : positions) p = baseline + p * pixelsPerUnit;
      QGlyphRun placed;
      placed.setRawFont(DeviceFont(run.rawFont(), pixelsPerUnit));
      placed.setGlyphIndexes(run.glyphIndexes());
      placed.setPositions(positions);
      painter.drawGlyphRun(QPointF(0, 0), placed);
    }
  }
  painter.restore();
}

}  // namespace report
