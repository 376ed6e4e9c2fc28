#include "report/document.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <map>

namespace report {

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
  std::map<QString, std::pair<QFont, QFontMetricsF>> fonts;  // by the laid-out font's key
  for (const DrawItem& item : page.items) {
    const QRectF rect = toDevice(item.rect);
    if (item.kind == DrawItem::Kind::FillRect) {
      painter.fillRect(rect, item.color);
      continue;
    }
    auto it = fonts.find(item.font.key());
    if (it == fonts.end()) {
      QFont font = item.font;
      font.setPointSizeF(item.font.pointSizeF() * fontScale);
      it = fonts.emplace(item.font.key(), std::pair(font, QFontMetricsF(font, painter.device())))
               .first;
    }
    const auto& [font, metrics] = it->second;
    painter.setFont(font);
    painter.setPen(item.color);
    const qreal drawn = metrics.horizontalAdvance(item.text);
    const qreal shrink = drawn > rect.width() && drawn > 0 ? rect.width() / drawn : 1.0;
    painter.save();
    painter.translate(rect.left(), rect.top() + metrics.ascent());  // keeps the baseline
    painter.scale(shrink, shrink);
    painter.drawText(QPointF(0, 0), item.text);
    painter.restore();
  }
  painter.restore();
}

}  // namespace report
