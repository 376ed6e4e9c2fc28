#include "report/document.h"

#include <QPaintDevice>
#include <QPainter>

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
  for (const DrawItem& item : page.items) {
    const QRectF rect = toDevice(item.rect);
    if (item.kind == DrawItem::Kind::FillRect) {
      painter.fillRect(rect, item.color);
      continue;
    }
    QFont font = item.font;
    font.setPointSizeF(item.font.pointSizeF() * fontScale);
    painter.setFont(font);
    painter.setPen(item.color);
    painter.setClipRect(rect);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, item.text);
    painter.setClipping(false);
  }
  painter.restore();
}

}  // namespace report
