#include "ui/dbgrid.h"

#include <QApplication>
#include <QDate>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include "db/datasource.h"
#include "db/field.h"
#include "ui/application.h"
#include "ui/displaytext.h"
#include "ui/message.h"

namespace ui {

namespace {

constexpr int kIndicatorWidth = 11;
constexpr int kResizeZone = 3;

// A starting width for a field's column: what its longest usual value takes in the user's
// regional settings.
int DisplayWidth(const db::Field& field, const QFontMetrics& fm) {
  const int digit = fm.horizontalAdvance(QLatin1Char('0'));
  const QLocale locale;
  switch (field.Kind()) {
    case db::FieldKind::Text:
      return (field.Size() > 0 ? std::min(field.Size(), 64) : 20) * digit;
    case db::FieldKind::Integer:
      return 11 * digit;
    case db::FieldKind::Float:
      return 10 * digit;
    case db::FieldKind::Money:
      return std::max(10 * digit, fm.horizontalAdvance(locale.toCurrencyString(-99999.99)));
    case db::FieldKind::Logical:
      return fm.horizontalAdvance(QStringLiteral("False"));
    case db::FieldKind::Date:
      return fm.horizontalAdvance(locale.toString(QDate(2000, 12, 28), QLocale::ShortFormat));
  }
  return 10 * digit;
}

// Where a data cell's text goes: inside its lines, with a small margin.
QRect TextRect(const QRect& cell) { return cell.adjusted(2, 0, -3, -1); }

// What a cell of `width` pixels shows of `text`: a number that does not fit is never shown
// with digits cut off, but as a mark that cannot be read as one (the whole value shows in the
// editor); other text is cut on the right.
QString FittedText(const QString& text, bool numeric, const QFontMetrics& fm, int width) {
  if (!numeric || fm.horizontalAdvance(text) <= width) return text;
  return QStringLiteral("###");
}

}  // namespace

class DbGrid::Link : public db::DataLink {
 public:
  explicit Link(DbGrid& grid) : grid_(grid) {}
  void ActiveChanged() override {
    grid_.PositionLost();
    grid_.BuildColumns();
    grid_.currentRow_ = 0;
    grid_.editorModified_ = false;
    grid_.Invalidate(true);
  }
  void EditingChanged() override {
    const db::Table* t = DataSet();
    if (t == nullptr ||
        (t->State() != db::DataSetState::Edit && t->State() != db::DataSetState::Insert)) {
      grid_.editorModified_ = false;
    }
    grid_.Invalidate(false);
  }
  void DataSetChanged() override {
    grid_.PositionLost();
    grid_.Invalidate(true);
  }
  void DataSetScrolled(int distance) override {
    // Cheap on purpose: a loop over every row of a big table calls this for each row.
    grid_.currentRow_ += distance;
    if (grid_.recNoKnown_) grid_.recNo_ += distance;
    grid_.rowsBelowAtEnd_ = -1;
    grid_.Invalidate(true);
  }
  void RecordChanged(db::Field*) override { grid_.Invalidate(false); }
  void UpdateData() override { grid_.HandOver(); }
  void FocusControl(db::Field& field) override {
    for (int c = 0; c < grid_.ColumnCount(); ++c) {
      if (grid_.columns_[c].field == field.Index()) {
        grid_.selected_ = c;
        grid_.MakeColumnVisible(c);
        grid_.Invalidate(false);
        if (grid_.isVisible() && grid_.isEnabled()) grid_.setFocus(Qt::OtherFocusReason);
        return;
      }
    }
  }

 private:
  DbGrid& grid_;
};

DbGrid::DbGrid(QWidget* parent)
    : QAbstractScrollArea(parent), link_(std::make_unique<Link>(*this)) {
  setFocusPolicy(Qt::StrongFocus);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(false);

  editor_ = new QLineEdit(viewport());
  editor_->setFrame(false);
  editor_->hide();
  editor_->installEventFilter(this);
  connect(editor_, &QLineEdit::textEdited, this, [this] {
    if (!settingEditor_) editorModified_ = true;
  });

  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
    Guarded([&] {
      if (!Active()) return;
      db::Table* t = Table();
      const int page = std::max(1, VisibleRowCount());
      switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
          t->Next();
          break;
        case QAbstractSlider::SliderSingleStepSub:
          t->Prior();
          break;
        case QAbstractSlider::SliderPageStepAdd:
          t->MoveBy(page);
          break;
        case QAbstractSlider::SliderPageStepSub:
          t->MoveBy(-page);
          break;
        case QAbstractSlider::SliderToMinimum:
          t->First();
          break;
        case QAbstractSlider::SliderToMaximum:
          t->Last();
          break;
        case QAbstractSlider::SliderMove: {
          const std::int64_t n = verticalScrollBar()->sliderPosition() + 1;
          t->MoveToRecNo(n);
          if (!countStale_ && count_ >= 0) {
            recNo_ = std::clamp<std::int64_t>(n, 1, std::max<std::int64_t>(1, count_));
            recNoKnown_ = true;
          }
          break;
        }
        default:
          break;
      }
    });
    scrollDirty_ = true;
    viewport()->update();
  });
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    leftOffset_ = value;
    editorStale_ = true;
    viewport()->update();
    SyncEditor();
  });
  LayoutMetrics();
}

DbGrid::~DbGrid() { link_->SetSource(nullptr); }

db::DataSource* DbGrid::DataSource() const { return link_->Source(); }

void DbGrid::SetDataSource(db::DataSource* source) {
  link_->SetSource(source);
  BuildColumns();
  currentRow_ = 0;
  editorModified_ = false;
  Invalidate(true);
}

void DbGrid::SetOptions(unsigned options) {
  options_ = options;
  Invalidate(true);
}

db::Table* DbGrid::Table() const { return link_->Active() ? link_->DataSet() : nullptr; }

bool DbGrid::Active() const { return Table() != nullptr; }

void DbGrid::BuildColumns() {
  columns_.clear();
  if (db::Table* t = Table()) {
    const QFontMetrics fm(font());
    for (int i = 0; i < t->FieldCount(); ++i) {
      const db::Field& f = t->FieldAt(i);
      const QString title = QString::fromStdString(f.FieldName());
      const int width = std::max(fm.horizontalAdvance(title), DisplayWidth(f, fm)) + 8;
      columns_.push_back({i, width, title});
    }
  }
  if (columns_.empty()) {
    selected_ = -1;
  } else if (selected_ < 0 || selected_ >= ColumnCount()) {
    selected_ = 0;
  }
  leftOffset_ = 0;
}

QString DbGrid::ColumnTitle(int column) const {
  return column >= 0 && column < ColumnCount() ? columns_[column].title : QString();
}

int DbGrid::ColumnWidth(int column) const {
  return column >= 0 && column < ColumnCount() ? columns_[column].width : 0;
}

void DbGrid::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= ColumnCount()) return;
  columns_[column].width = std::max(4, width);
  editorStale_ = true;
  scrollDirty_ = true;
  viewport()->update();
}

void DbGrid::SetSelectedIndex(int column) {
  if (column < 0 || column >= ColumnCount() || column == selected_) {
    MakeColumnVisible(selected_);
    return;
  }
  HandOver();
  selected_ = column;
  editorStale_ = true;
  MakeColumnVisible(column);
  viewport()->update();
  SyncEditor();
}

db::Field* DbGrid::SelectedField() const {
  db::Table* t = Table();
  if (t == nullptr || selected_ < 0 || selected_ >= ColumnCount()) return nullptr;
  return &t->FieldAt(columns_[selected_].field);
}

void DbGrid::LayoutMetrics() {
  const QFontMetrics fm(font());
  rowHeight_ = fm.height() + 4;
  Invalidate(true);
}

int DbGrid::TitleHeight() const { return (options_ & dgTitles) ? rowHeight_ : 0; }

int DbGrid::IndicatorWidth() const { return (options_ & dgIndicator) ? kIndicatorWidth : 0; }

int DbGrid::VisibleRowCount() const {
  return std::max(0, (viewport()->height() - TitleHeight()) / rowHeight_);
}

int DbGrid::ColumnLeft(int column) const {
  int x = IndicatorWidth() - leftOffset_;
  for (int c = 0; c < column && c < ColumnCount(); ++c) x += columns_[c].width;
  return x;
}

QRect DbGrid::CellRect(int visualRow, int column) const {
  const int y = visualRow < 0 ? 0 : TitleHeight() + visualRow * rowHeight_;
  const int h = visualRow < 0 ? TitleHeight() : rowHeight_;
  if (column < 0) return QRect(0, y, IndicatorWidth(), h);
  return QRect(ColumnLeft(column), y, ColumnWidth(column), h);
}

void DbGrid::MakeColumnVisible(int column) {
  if (column < 0 || column >= ColumnCount()) return;
  const int area = viewport()->width() - IndicatorWidth();
  int left = 0;
  for (int c = 0; c < column; ++c) left += columns_[c].width;
  const int right = left + columns_[column].width;
  int offset = leftOffset_;
  if (left < offset) offset = left;
  if (right > offset + area) offset = std::min(left, right - area);
  if (offset != leftOffset_) {
    leftOffset_ = std::max(0, offset);
    scrollDirty_ = true;
    editorStale_ = true;
    viewport()->update();
  }
}

void DbGrid::Invalidate(bool scroll) {
  rowsDirty_ = true;
  if (scroll) scrollDirty_ = true;
  editorStale_ = true;
  // One request until the next paint: a loop over every row of a big table lands here for
  // each row, and QWidget::update() is not free.
  if (!updateQueued_) {
    updateQueued_ = true;
    viewport()->update();
  }
}

void DbGrid::EnsureRows() {
  if (!rowsDirty_) return;
  rowsDirty_ = false;
  rows_.clear();
  db::Table* t = Table();
  if (t == nullptr) {
    currentRow_ = 0;
    return;
  }
  const int visible = std::max(1, VisibleRowCount());
  currentRow_ = std::clamp(currentRow_, 0, visible - 1);
  auto find = [](const std::vector<db::RowView>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].current) return static_cast<int>(i);
    }
    return -1;
  };
  askedBefore_ = currentRow_;
  askedAfter_ = visible - 1 - currentRow_;
  std::vector<db::RowView> rows = t->Window(askedBefore_, askedAfter_);
  ++fetches_;
  int at = find(rows);
  bool endInSight = false;
  if (at >= 0) {
    const int after = static_cast<int>(rows.size()) - 1 - at;
    endInSight = after < askedAfter_;
    // Near the end, fill the grid from above rather than leave lines empty.
    if (endInSight && at == askedBefore_ && visible - 1 - after > at) {
      askedBefore_ = visible - 1 - after;
      askedAfter_ = after;
      rows = t->Window(askedBefore_, askedAfter_);
      ++fetches_;
      at = find(rows);
    }
  }
  currentRow_ = std::max(0, at);
  rows_ = std::move(rows);
  if (at >= 0) {
    // The window's ends tell the position without a count: fewer rows above than asked
    // for means the first row is in sight, fewer below the last.
    const int after = static_cast<int>(rows_.size()) - 1 - at;
    rowsBelowAtEnd_ = endInSight || after < askedAfter_ ? after : -1;
    if (at < askedBefore_) {
      recNo_ = at + 1;
      recNoKnown_ = true;
    } else if (rowsBelowAtEnd_ >= 0 && count_ >= 0) {
      recNo_ = count_ - after;
      recNoKnown_ = !countStale_;
    }
  }
}

int DbGrid::CurrentVisualRow() {
  EnsureRows();
  return rows_.empty() ? -1 : currentRow_;
}

int DbGrid::RowsShown() {
  EnsureRows();
  return static_cast<int>(rows_.size());
}

QString DbGrid::CellText(int visualRow, int column) {
  EnsureRows();
  db::Table* t = Table();
  if (t == nullptr || visualRow < 0 || visualRow >= static_cast<int>(rows_.size()) || column < 0 ||
      column >= ColumnCount()) {
    return {};
  }
  const int f = columns_[column].field;
  const auto& values = rows_[visualRow].values;
  if (f >= static_cast<int>(values.size())) return {};
  return DisplayText(t->FieldAt(f).Kind(), values[f]);
}

QString DbGrid::ShownText(int visualRow, int column) {
  const QString text = CellText(visualRow, column);
  db::Table* t = Table();
  if (t == nullptr || text.isEmpty()) return text;
  return FittedText(text, IsNumeric(t->FieldAt(columns_[column].field).Kind()),
                    viewport()->fontMetrics(), TextRect(CellRect(visualRow, column)).width());
}

void DbGrid::PositionLost() {
  countStale_ = true;
  recNoKnown_ = false;
  rowsBelowAtEnd_ = -1;
}

void DbGrid::ScheduleCount() {
  if (countScheduled_) return;
  countScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    countScheduled_ = false;
    CountRows();
  });
}

void DbGrid::CountRows() {
  db::Table* t = Table();
  if (t == nullptr || !isVisible()) return;  // counted when it is shown again
  try {
    if (countStale_) {
      count_ = t->RecordCount();
      countStale_ = false;
    }
    if (!recNoKnown_ && rowsBelowAtEnd_ >= 0) {
      recNo_ = count_ - rowsBelowAtEnd_;  // the last row is in sight: no second count
      recNoKnown_ = true;
    }
    if (!recNoKnown_) {
      recNo_ = t->RecNo();
      recNoKnown_ = true;
    }
  } catch (const std::exception&) {
    // Only the scroll bar's figures are missing; the table's own operations report errors.
    return;
  }
  scrollDirty_ = true;
  viewport()->update();
}

void DbGrid::UpdateScrollBars() {
  if (!scrollDirty_) return;
  scrollDirty_ = false;
  QScrollBar* v = verticalScrollBar();
  const QSignalBlocker block(v);
  db::Table* t = Table();
  if (t == nullptr || rows_.empty()) {
    v->setRange(0, 0);
    v->setValue(0);
  } else {
    if (countStale_ || !recNoKnown_) ScheduleCount();
    const std::int64_t shown = static_cast<std::int64_t>(rows_.size());
    const std::int64_t count = count_ >= 0 ? std::max(count_, shown) : shown;
    const std::int64_t recNo = recNo_ > 0 ? recNo_ : currentRow_ + 1;
    const int max = static_cast<int>(std::min<std::int64_t>(count - 1, INT32_MAX - 1));
    v->setRange(0, std::max(0, max));
    v->setPageStep(std::max(1, VisibleRowCount()));
    v->setValue(static_cast<int>(std::clamp<std::int64_t>(recNo - 1, 0, max)));
  }
  int total = 0;
  for (const Column& c : columns_) total += c.width;
  QScrollBar* h = horizontalScrollBar();
  const int area = std::max(0, viewport()->width() - IndicatorWidth());
  h->setRange(0, std::max(0, total - area));
  h->setPageStep(std::max(1, area));
  h->setSingleStep(20);
  if (h->value() != leftOffset_) {
    const QSignalBlocker blockH(h);
    h->setValue(leftOffset_);
    leftOffset_ = h->value();
  }
}

void DbGrid::paintEvent(QPaintEvent*) {
  updateQueued_ = false;
  EnsureRows();
  UpdateScrollBars();
  SyncEditor();

  QPainter p(viewport());
  const QPalette& pal = palette();
  const QRect area = viewport()->rect();
  p.fillRect(area, pal.color(QPalette::Base));
  const QColor face = pal.color(QPalette::Button);
  const QColor line = pal.color(QPalette::Mid);
  const QColor light = pal.color(QPalette::Light);
  const QColor dark = pal.color(QPalette::Dark);
  const int indicator = IndicatorWidth();
  const int titleH = TitleHeight();
  db::Table* t = Table();
  const bool focused = FocusInside();

  auto raised = [&](const QRect& r) {
    p.fillRect(r, face);
    p.setPen(light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
  };

  // Data cells, clipped right of the indicator.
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

  // Titles.
  if (titleH > 0) {
    p.save();
    p.setClipRect(QRect(indicator, 0, area.width() - indicator, titleH));
    for (int c = 0; c < ColumnCount(); ++c) {
      const QRect cell = CellRect(-1, c);
      if (cell.right() < indicator || cell.left() > area.right()) continue;
      raised(cell);
      p.setPen(pal.color(QPalette::ButtonText));
      p.drawText(cell.adjusted(2, 0, -3, -1), Qt::AlignLeft | Qt::AlignVCenter, columns_[c].title);
    }
    p.restore();
    if (indicator > 0) raised(QRect(0, 0, indicator, titleH));
  }

  // Indicator column.
  if (indicator > 0) {
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) raised(CellRect(r, -1));
    if (!rows_.empty() && t != nullptr) {
      const QRect cell = CellRect(currentRow_, -1);
      const QPoint mid = cell.center();
      p.setPen(pal.color(QPalette::ButtonText));
      p.setBrush(pal.color(QPalette::ButtonText));
      switch (t->State()) {
        case db::DataSetState::Edit:  // an I-beam
          p.drawLine(mid.x(), mid.y() - 4, mid.x(), mid.y() + 4);
          p.drawLine(mid.x() - 2, mid.y() - 4, mid.x() + 2, mid.y() - 4);
          p.drawLine(mid.x() - 2, mid.y() + 4, mid.x() + 2, mid.y() + 4);
          break;
        case db::DataSetState::Insert:  // a star
          p.drawLine(mid.x() - 3, mid.y(), mid.x() + 3, mid.y());
          p.drawLine(mid.x(), mid.y() - 3, mid.x(), mid.y() + 3);
          p.drawLine(mid.x() - 2, mid.y() - 2, mid.x() + 2, mid.y() + 2);
          p.drawLine(mid.x() - 2, mid.y() + 2, mid.x() + 2, mid.y() - 2);
          break;
        default: {  // an arrow
          const QPoint tri[3] = {QPoint(mid.x() - 2, mid.y() - 4), QPoint(mid.x() + 2, mid.y()),
                                 QPoint(mid.x() - 2, mid.y() + 4)};
          p.drawPolygon(tri, 3);
          break;
        }
      }
    }
  }
}

void DbGrid::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  Invalidate(true);
}

void DbGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Invalidate(true);
}

bool DbGrid::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) LayoutMetrics();
  // The viewport never has the focus: a key reaches it only when the editor has left it.
  if (event->type() == QEvent::KeyPress) keyLeftByEditor_ = true;
  return QAbstractScrollArea::viewportEvent(event);
}

bool DbGrid::FocusInside() const {
  const QWidget* f = QApplication::focusWidget();
  return f != nullptr && (f == this || isAncestorOf(f));
}

// ---- The in-place editor ----

QRect DbGrid::EditorRect() {
  EnsureRows();
  if (rows_.empty() || selected_ < 0) return {};
  QRect cell = CellRect(currentRow_, selected_).adjusted(0, 0, -1, -1);
  const int indicator = IndicatorWidth();
  if (cell.left() < indicator) cell.setLeft(indicator);
  return cell;
}

bool DbGrid::EditorMode() const { return editor_->isVisible(); }

void DbGrid::SetEditorMode(bool on) {
  if (!on) {
    if (editor_->hasFocus()) setFocus(Qt::OtherFocusReason);
    editor_->hide();
    return;
  }
  if (!Active() || SelectedField() == nullptr) return;
  editorStale_ = true;
  editor_->show();
  SyncEditor();
  if (FocusInside() || hasFocus()) editor_->setFocus(Qt::OtherFocusReason);
}

void DbGrid::SyncEditor() {
  if (!editor_->isVisible() || !editorStale_) return;
  editorStale_ = false;
  const QRect r = EditorRect();
  db::Field* field = SelectedField();
  if (!r.isValid() || field == nullptr) {
    const bool had = editor_->hasFocus();
    editor_->hide();
    if (had) setFocus(Qt::OtherFocusReason);
    return;
  }
  const bool numeric = IsNumeric(field->Kind());
  editor_->setFont(font());
  editor_->setAlignment(numeric ? Qt::AlignRight : Qt::AlignLeft);
  editor_->setMaxLength(EditMaxLength(*field));
  if (!editorModified_) {
    settingEditor_ = true;
    editor_->setText(EditText(*field));
    settingEditor_ = false;
  }
  // A number wider than its cell: the editor grows to the left over the cells beside it, so
  // the whole value shows (a line edit would scroll its leading digits out of sight).
  QRect place = r;
  if (numeric) {
    constexpr int kMargins = 6;  // the line edit's own, and room for the cursor
    const int needed = editor_->fontMetrics().horizontalAdvance(editor_->text()) + kMargins;
    if (needed > place.width()) place.setLeft(std::max(IndicatorWidth(), r.right() + 1 - needed));
  }
  editor_->setGeometry(place);
  if (!editorModified_) {
    settingEditor_ = true;
    editor_->selectAll();
    settingEditor_ = false;
  }
}

void DbGrid::HandOver() {
  if (!editorModified_) return;
  db::Field* field = SelectedField();
  if (field == nullptr) return;
  field->SetAsString(FieldTextFromEdit(field->Kind(), editor_->text()));
  editorModified_ = false;
  editorStale_ = true;
}

bool DbGrid::CanEditField() const {
  const db::Table* t = Table();
  return (options_ & dgEditing) && !readOnly_ && t != nullptr && SelectedField() != nullptr;
}

bool DbGrid::BeginEdit() {
  if (!CanEditField()) return false;
  db::Table* t = Table();
  if (t->State() == db::DataSetState::Edit || t->State() == db::DataSetState::Insert) return true;
  const bool ok = Guarded([this] { DataSource()->Edit(); });
  return ok && (t->State() == db::DataSetState::Edit || t->State() == db::DataSetState::Insert);
}

void DbGrid::TypeIntoCell(const QString& text) {
  db::Field* field = SelectedField();
  if (!CanEditField() || field == nullptr) return;
  if (!AcceptsText(*field, text)) {
    Beep();
    return;
  }
  if (!BeginEdit()) return;
  SetEditorMode(true);
  SyncEditor();
  settingEditor_ = true;
  editor_->setText(text);
  settingEditor_ = false;
  editorModified_ = true;
  editor_->setFocus(Qt::OtherFocusReason);
}

// ---- Keys ----

bool DbGrid::event(QEvent* event) {
  // Tab moves from cell to cell rather than to the next control.
  if (event->type() == QEvent::KeyPress && (options_ & dgTabs)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void DbGrid::keyPressEvent(QKeyEvent* event) {
  if (EditorMode()) {
    // A key the editor has had and left (Shift, Alt, F1, ...) is on its way up to the window,
    // for its menus and accelerators; the grid's own keys were taken in the editor's filter.
    // Sent back down, it would come up here again, for ever.
    if (std::exchange(keyLeftByEditor_, false)) {
      event->ignore();
      return;
    }
    // Sent to the grid itself while its editor is open: the key is the editor's, once. A key
    // the editor leaves goes on up to the window from there, so its trip ends here.
    QCoreApplication::sendEvent(editor_, event);
    event->accept();
    return;
  }
  if (HandleKey(event, false)) return;
  if (IsPrintable(event->text()) &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    TypeIntoCell(event->text());
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

bool DbGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched != editor_) return QAbstractScrollArea::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      keyLeftByEditor_ = false;
      SyncEditor();
      if (HandleKey(key, true)) return true;
      db::Field* field = SelectedField();
      const bool printable =
          IsPrintable(key->text()) && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
      if (field != nullptr && printable && !AcceptsText(*field, key->text())) {
        Beep();
        return true;
      }
      const bool changes = printable || key->key() == Qt::Key_Backspace ||
                           key->key() == Qt::Key_Delete || key->matches(QKeySequence::Paste) ||
                           key->matches(QKeySequence::Cut);
      if (changes && !editorModified_) {
        if (!BeginEdit()) return true;
        SyncEditor();
        editorModified_ = true;
      }
      return false;
    }
    case QEvent::FocusOut: {
      auto* focus = static_cast<QFocusEvent*>(event);
      if (focus->reason() != Qt::ActiveWindowFocusReason &&
          focus->reason() != Qt::PopupFocusReason && !FocusInside()) {
        LeaveGrid();
      }
      viewport()->update();
      return false;
    }
    case QEvent::FocusIn:
      viewport()->update();
      return false;
    default:
      return false;
  }
}

bool DbGrid::HandleKey(QKeyEvent* event, bool fromEditor) {
  const Qt::KeyboardModifiers mods =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const bool ctrl = mods == Qt::ControlModifier;
  const bool plain = mods == Qt::NoModifier;
  db::Table* t = Table();
  if (t == nullptr) return false;
  auto run = [](const std::function<void()>& fn) {
    Guarded(fn);
    return true;
  };
  switch (event->key()) {
    case Qt::Key_Up:
      if (!plain) return false;
      return run([this] { UpKey(); });
    case Qt::Key_Down:
      if (!plain) return false;
      return run([this] { DownKey(); });
    case Qt::Key_PageUp:
      if (ctrl) return run([t] { t->First(); });
      if (!plain) return false;
      return run([this] { MoveRows(-std::max(1, VisibleRowCount())); });
    case Qt::Key_PageDown:
      if (ctrl) return run([t] { t->Last(); });
      if (!plain) return false;
      return run([this] { MoveRows(std::max(1, VisibleRowCount())); });
    case Qt::Key_Home:
      if (ctrl) return run([t] { t->First(); });
      if (!plain || fromEditor) return false;
      return run([this] { SetSelectedIndex(0); });
    case Qt::Key_End:
      if (ctrl) return run([t] { t->Last(); });
      if (!plain || fromEditor) return false;
      return run([this] { SetSelectedIndex(ColumnCount() - 1); });
    case Qt::Key_Left:
      if (!plain) return false;
      // In typed text the arrows move the caret; at its start they move to the next cell.
      if (fromEditor && editorModified_ &&
          (editor_->cursorPosition() > 0 || editor_->hasSelectedText())) {
        return false;
      }
      return run([this] {
        if (selected_ > 0) SetSelectedIndex(selected_ - 1);
      });
    case Qt::Key_Right:
      if (!plain) return false;
      if (fromEditor && editorModified_ &&
          (editor_->cursorPosition() < editor_->text().size() || editor_->hasSelectedText())) {
        return false;
      }
      return run([this] {
        if (selected_ < ColumnCount() - 1) SetSelectedIndex(selected_ + 1);
      });
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (!(options_ & dgTabs) || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        return false;
      }
      return run([this, event] {
        Tab(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
      });
    case Qt::Key_Insert:
      if (!plain || !(options_ & dgEditing) || readOnly_) return false;
      return run([this, t] {
        HandOver();
        t->Insert();
      });
    case Qt::Key_Delete:
      if (!ctrl) return false;
      return run([this] { DeleteRow(); });
    case Qt::Key_Escape:
      if (!plain) return false;
      return run([this] { EscapeKey(); });
    case Qt::Key_F2:
      if (!plain) return false;
      return run([this] { SetEditorMode(true); });
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!plain) return false;
      return run([this] {
        if (!EditorMode()) {
          SetEditorMode(true);
          return;
        }
        HandOver();
        SyncEditor();
        editor_->selectAll();
      });
    default:
      return false;
  }
}

void DbGrid::MoveRows(int distance) { Table()->MoveBy(distance); }

void DbGrid::UpKey() {
  db::Table* t = Table();
  if (t->State() == db::DataSetState::Insert && !t->Modified() && !editorModified_) {
    t->Cancel();
    return;
  }
  t->Prior();
}

void DbGrid::DownKey() {
  db::Table* t = Table();
  if (t->State() == db::DataSetState::Insert && !t->Modified() && !editorModified_) {
    // An untouched new row: at the end nothing happens, elsewhere it is dropped.
    EnsureRows();
    if (currentRow_ + 1 >= static_cast<int>(rows_.size())) return;
    t->Cancel();
    return;
  }
  t->Next();
  if (t->Eof() && (options_ & dgEditing) && !readOnly_ && t->CanModify()) t->Append();
}

void DbGrid::Tab(bool forward) {
  db::Table* t = Table();
  if (ColumnCount() == 0) return;
  if (forward) {
    if (selected_ < ColumnCount() - 1) {
      SetSelectedIndex(selected_ + 1);
    } else {
      HandOver();
      t->Next();
      selected_ = 0;
      editorStale_ = true;
      MakeColumnVisible(0);
      viewport()->update();
    }
  } else {
    if (selected_ > 0) {
      SetSelectedIndex(selected_ - 1);
    } else {
      HandOver();
      t->Prior();
      selected_ = ColumnCount() - 1;
      editorStale_ = true;
      MakeColumnVisible(selected_);
      viewport()->update();
    }
  }
}

void DbGrid::DeleteRow() {
  db::Table* t = Table();
  if (readOnly_ || (t->IsEmpty() && t->State() != db::DataSetState::Insert)) return;
  if (options_ & dgConfirmDelete) {
    const MsgButton answer =
        ShowMessage(MsgIcon::Question, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                    MsgButton::Ok | MsgButton::Cancel);
    if (answer != MsgButton::Ok) return;
  }
  editorModified_ = false;
  t->Delete();
}

void DbGrid::EscapeKey() {
  db::Table* t = Table();
  if (editorModified_) {
    editorModified_ = false;
    editorStale_ = true;
    SyncEditor();
    return;
  }
  SetEditorMode(false);
  if (t->State() == db::DataSetState::Edit || t->State() == db::DataSetState::Insert) t->Cancel();
}

// ---- Mouse ----

DbGrid::HitInfo DbGrid::HitTest(const QPoint& pos) const {
  HitInfo hit;
  const int indicator = IndicatorWidth();
  const int titleH = TitleHeight();
  int column = -1;
  if (pos.x() >= indicator) {
    int x = ColumnLeft(0);
    for (int c = 0; c < ColumnCount(); ++c) {
      const int right = x + columns_[c].width;
      if (pos.x() >= x && pos.x() < right) {
        column = c;
        break;
      }
      x = right;
    }
  }
  if (pos.y() < titleH) {
    // The right border of a column, where it is resized.
    int x = ColumnLeft(0);
    for (int c = 0; c < ColumnCount(); ++c) {
      x += columns_[c].width;
      if (std::abs(pos.x() - x) <= kResizeZone && x > indicator) {
        hit.kind = Hit::Border;
        hit.column = c;
        return hit;
      }
    }
    hit.kind = pos.x() < indicator ? Hit::TitleIndicator : Hit::Title;
    hit.column = column;
    return hit;
  }
  const int row = (pos.y() - titleH) / rowHeight_;
  hit.row = row;
  if (pos.x() < indicator) {
    hit.kind = Hit::Indicator;
    return hit;
  }
  if (column < 0) return hit;
  hit.kind = Hit::Cell;
  hit.column = column;
  return hit;
}

void DbGrid::MoveToCell(int visualRow, int column) {
  db::Table* t = Table();
  if (t == nullptr) return;
  EnsureRows();
  if (visualRow < 0 || visualRow >= static_cast<int>(rows_.size())) return;
  if (column >= 0 && column != selected_) SetSelectedIndex(column);
  if (visualRow != currentRow_) t->MoveBy(visualRow - currentRow_);
}

void DbGrid::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const HitInfo hit = HitTest(pos);
  if (event->button() == Qt::LeftButton) {
    if (hit.kind == Hit::Border && (options_ & dgColumnResize)) {
      resizing_ = hit.column;
      resizeStartX_ = pos.x();
      resizeStartWidth_ = ColumnWidth(hit.column);
      return;
    }
    if (hit.kind == Hit::Cell) {
      EnsureRows();
      const bool onCurrent = hit.row == currentRow_ && hit.column == selected_;
      Guarded([&] {
        if (onCurrent && (options_ & dgEditing)) {
          SetEditorMode(true);
        } else {
          MoveToCell(hit.row, hit.column);
        }
      });
    } else if (hit.kind == Hit::Indicator) {
      Guarded([&] { MoveToCell(hit.row, -1); });
    }
    return;
  }
  if (event->button() == Qt::RightButton) {
    rightPressed_ = true;
    if (hit.kind == Hit::Cell) {
      Guarded([&] { MoveToCell(hit.row, hit.column); });
    } else if (hit.kind == Hit::Indicator) {
      Guarded([&] { MoveToCell(hit.row, -1); });
    }
    return;
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void DbGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (resizing_ >= 0) {
    SetColumnWidth(resizing_, resizeStartWidth_ + pos.x() - resizeStartX_);
    return;
  }
  const bool border = (options_ & dgColumnResize) && HitTest(pos).kind == Hit::Border;
  viewport()->setCursor(border ? Qt::SplitHCursor : Qt::ArrowCursor);
  QAbstractScrollArea::mouseMoveEvent(event);
}

void DbGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && resizing_ >= 0) {
    resizing_ = -1;
    return;
  }
  if (event->button() == Qt::RightButton && rightPressed_) {
    rightPressed_ = false;
    if (popup_ != nullptr) popup_->popup(event->globalPosition().toPoint());
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void DbGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && HitTest(event->position().toPoint()).kind == Hit::Cell &&
      (options_ & dgEditing)) {
    Guarded([this] { SetEditorMode(true); });
    return;
  }
  QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void DbGrid::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  if (steps != 0 && Active()) Guarded([this, steps] { Table()->MoveBy(-steps); });
  event->accept();
}

// ---- Focus ----

void DbGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  if (EditorMode() && event->reason() != Qt::OtherFocusReason) editor_->setFocus();
  viewport()->update();
}

void DbGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason &&
      !FocusInside()) {
    LeaveGrid();
  }
  viewport()->update();
}

void DbGrid::LeaveGrid() {
  if (leaving_) return;
  db::Table* t = Table();
  if (t == nullptr) return;
  leaving_ = true;
  try {
    if ((options_ & dgCancelOnExit) && t->State() == db::DataSetState::Insert && !t->Modified() &&
        !editorModified_) {
      t->Cancel();
    } else {
      HandOver();
    }
  } catch (const std::exception& e) {
    // The text stays, and so does the focus.
    if (EditorMode()) {
      editor_->setFocus(Qt::OtherFocusReason);
    } else {
      setFocus(Qt::OtherFocusReason);
    }
    leaving_ = false;
    App().HandleException(e);
    return;
  }
  leaving_ = false;
}

}  // namespace ui
