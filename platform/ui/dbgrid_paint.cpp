// DbGrid's painting: the data cells from the row window, the titles and the indicator
// column. A number too wide for its cell shows a mark instead of cut digits.
#include <QPainter>
#include <QScrollBar>

#include "platform/db/field.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/displaytext.h"

namespace ui {

namespace {

// Where a data cell's text goes: inside its lines, with a small margin.
QRect TextRect(const QRect& cell) { return cell.adjusted(2, 0, -3, -1); }

// What a cell of `width` pixels shows of `text`: a number that does not fit is never shown
// with digits cut off, but as a mark that cannot be read as one (the whole value shows in the
// editor); other text is cut on the right.
QString FittedText(const QString& text, bool numeric, const QFontMetrics& fm, int width) {
  if (!numeric || fm.horizontalAdvance(text) <= width) return text;
  return QStringLiteral("###");
}

// A raised cell of the title row or the indicator column.
void RaisedCell(QPainter& p, const QPalette& pal, const QRect& r) {
  p.fillRect(r, pal.color(QPalette::Button));
  p.setPen(pal.color(QPalette::Light));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(pal.color(QPalette::Dark));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace

QString DbGrid::ShownText(int visualRow, int column) {
  const QString text = CellText(visualRow, column);
  db::Table* t = Table();
  if (t == nullptr || text.isEmpty()) return text;
  return FittedText(text, IsNumeric(t->FieldAt(columns_[column].field).Kind()),
                    viewport()->fontMetrics(), TextRect(CellRect(visualRow, column)).width());
}

void DbGrid::paintEvent(QPaintEvent*) {
  updateQueued_ = false;
  EnsureRows();
  UpdateScrollBars();
  if (countWanted_) {
    countWanted_ = false;
    ScheduleCount();
  }
  SyncEditor();

  QPainter p(viewport());
  p.fillRect(viewport()->rect(), palette().color(QPalette::Base));
  PaintCells(p);
  PaintTitles(p);
  PaintIndicator(p);
}

void DbGrid::PaintCells(QPainter& p) {
  const QPalette& pal = palette();
  const QRect area = viewport()->rect();
  const QColor line = pal.color(QPalette::Mid);
  const int indicator = IndicatorWidth();
  const int titleH = TitleHeight();
  db::Table* t = Table();
  const bool focused = FocusInside();

  // Clipped right of the indicator.
  p.save();
  p.setClipRect(QRect(indicator, titleH, area.width() - indicator, area.height() - titleH));
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    for (int c = 0; c < ColumnCount(); ++c) {
      const QRect cell = CellRect(r, c);
      if (cell.right() < indicator || cell.left() > area.right()) continue;
      const bool current = r == currentRow_ && c == selected_;
      if (current && focused) p.fillRect(cell, pal.color(QPalette::Highlight));
      if (options_ & dgColLines) {
        p.setPen(line);
        p.drawLine(cell.topRight(), cell.bottomRight());
      }
      if (options_ & dgRowLines) {
        p.setPen(line);
        p.drawLine(cell.bottomLeft(), cell.bottomRight());
      }
      if (t == nullptr) continue;
      const int f = columns_[c].field;
      const db::Field& field = t->FieldAt(f);
      const auto& values = rows_[r].values;
      if (f >= static_cast<int>(values.size())) continue;
      const bool numeric = IsNumeric(field.Kind());
      const QRect textRect = TextRect(cell);
      const QString text = FittedText(DisplayText(field.Kind(), values[f]), numeric,
                                      p.fontMetrics(), textRect.width());
      p.setPen(current && focused ? pal.color(QPalette::HighlightedText)
                                  : pal.color(QPalette::Text));
      const Qt::Alignment align = (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
      p.drawText(textRect, static_cast<int>(align), text);
    }
  }
  p.restore();
}

void DbGrid::PaintTitles(QPainter& p) {
  const int titleH = TitleHeight();
  if (titleH <= 0) return;
  const QPalette& pal = palette();
  const QRect area = viewport()->rect();
  const int indicator = IndicatorWidth();
  p.save();
  p.setClipRect(QRect(indicator, 0, area.width() - indicator, titleH));
  for (int c = 0; c < ColumnCount(); ++c) {
    const QRect cell = CellRect(-1, c);
    if (cell.right() < indicator || cell.left() > area.right()) continue;
    RaisedCell(p, pal, cell);
    p.setPen(pal.color(QPalette::ButtonText));
    p.drawText(cell.adjusted(2, 0, -3, -1), Qt::AlignLeft | Qt::AlignVCenter, columns_[c].title);
  }
  p.restore();
  if (indicator > 0) RaisedCell(p, pal, QRect(0, 0, indicator, titleH));
}

// The current row's mark: an arrow, an I-beam while it is edited, a star for a new row.
void DbGrid::PaintIndicator(QPainter& p) {
  if (IndicatorWidth() <= 0) return;
  const QPalette& pal = palette();
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) RaisedCell(p, pal, CellRect(r, -1));
  db::Table* t = Table();
  if (rows_.empty() || t == nullptr) return;
  const QPoint mid = CellRect(currentRow_, -1).center();
  p.setPen(pal.color(QPalette::ButtonText));
  p.setBrush(pal.color(QPalette::ButtonText));
  switch (t->State()) {
    case db::DataSetState::Edit:
      p.drawLine(mid.x(), mid.y() - 4, mid.x(), mid.y() + 4);
      p.drawLine(mid.x() - 2, mid.y() - 4, mid.x() + 2, mid.y() - 4);
      p.drawLine(mid.x() - 2, mid.y() + 4, mid.x() + 2, mid.y() + 4);
      break;
    case db::DataSetState::Insert:
      p.drawLine(mid.x() - 3, mid.y(), mid.x() + 3, mid.y());
      p.drawLine(mid.x(), mid.y() - 3, mid.x(), mid.y() + 3);
      p.drawLine(mid.x() - 2, mid.y() - 2, mid.x() + 2, mid.y() + 2);
      p.drawLine(mid.x() - 2, mid.y() + 2, mid.x() + 2, mid.y() - 2);
      break;
    default: {
      const QPoint tri[3] = {QPoint(mid.x() - 2, mid.y() - 4), QPoint(mid.x() + 2, mid.y()),
                             QPoint(mid.x() - 2, mid.y() + 4)};
      p.drawPolygon(tri, 3);
      break;
    }
  }
}

}  // namespace ui
