// DbGrid's core: its columns, the row window it paints from, the scroll bars' figures, and
// the focus. Painting, the in-place editor, and keys and mouse live in dbgrid_paint.cpp,
// dbgrid_editor.cpp and dbgrid_input.cpp.
#include "platform/ui/dbgrid.h"

#include <QApplication>
#include <QDate>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/displaytext.h"
#include "platform/ui/message.h"

namespace ui {

namespace {

// The indicator's width in pixels when dgIndicator is on. Drawing and hit testing both take it
// through IndicatorWidth(), so the data columns begin at the same x for both.
constexpr int kIndicatorWidth = 11;

// A starting width for a field's column: what its longest usual value takes in the user's
// regional settings.
int DisplayWidth(const db::Field& field, const QFontMetrics& fm) {
  // Widths are counted in digits of the grid's font, so a column grows with the font.
  const int digit = fm.horizontalAdvance(QLatin1Char('0'));
  const QLocale locale;
  switch (field.Kind()) {
    case db::FieldKind::Text:
      // A size of 10 gives ten digit widths, a size of 200 is cut to 64 so that one long field
      // does not fill the grid, and a field without a positive size gets 20.
      return (field.Size() > 0 ? std::min(field.Size(), 64) : 20) * digit;
    case db::FieldKind::Integer:
      return 11 * digit;
    case db::FieldKind::Float:
      return 10 * digit;
    case db::FieldKind::Money:
      // The currency sign and the separators depend on the locale, so a sample amount is measured;
      // ten digits stay the lower limit.
      return std::max(10 * digit, fm.horizontalAdvance(locale.toCurrencyString(-99999.99)));
    case db::FieldKind::Logical:
      return fm.horizontalAdvance(QStringLiteral("False"));
    case db::FieldKind::Date:
      return fm.horizontalAdvance(locale.toString(QDate(2000, 12, 28), QLocale::ShortFormat));
  }
  return 10 * digit;
}

}  // namespace

// Only sets flags and asks for a paint; the reading is left to EnsureRows, UpdateScrollBars and
// SyncEditor, which each clear their own flag. Pass false when the change can't have altered the
// scroll bars' figures, such as a new value in a field.
inline void DbGrid::Invalidate(bool scroll) {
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

// Turns the data link's notifications into stale flags on the grid. The handlers read no rows:
// they adjust the cached position, forget it when the rows may have changed, and leave the fetch
// to the next EnsureRows.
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
    // Once the table is out of edit and insert state, text still in the editor has no row to go
    // to, so it stops counting as typed and the next SyncEditor loads the field's value over it.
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
    // A known record number is carried along by the distance, which saves a count: 42 moved by -3
    // is 39. An unknown one stays unknown.
    if (grid_.recNoKnown_) grid_.recNo_ += distance;
    grid_.rowsBelowAtEnd_ = -1;
    grid_.Invalidate(true);
  }
  void RecordChanged(db::Field*) override { grid_.Invalidate(false); }
  void UpdateData() override { grid_.HandOver(); }
  void FocusControl(db::Field& field) override {
    for (int c = 0; c < grid_.ColumnCount(); ++c) {
      // Columns hold field indexes, so the field is looked up by its index.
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

  // actionTriggered comes with the slider's position already changed but the bar's value not yet.
  // The action moves the table's cursor, and the bar is set afterwards from where the cursor ended
  // up.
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
          // The bar counts from 0 and records from 1: position 41 asks for record 42.
          const std::int64_t n = verticalScrollBar()->sliderPosition() + 1;
          t->MoveToRecNo(n);
          if (!countStale_ && count_ >= 0) {
            // The target is known here, so no RecNo() is needed. The inner max keeps the clamp's
            // upper bound at 1 when the count is 0.
            recNo_ = std::clamp<std::int64_t>(n, 1, std::max<std::int64_t>(1, count_));
            recNoKnown_ = true;
          }
          break;
        }
        default:
          break;
      }
    });
    // Done even when the move failed or went nowhere, so that the slider returns to the cursor's
    // real place instead of staying where it was dragged.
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

// The link is detached while the grid's members still exist, because its handlers reach into them.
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

// Null while the link is inactive, so callers need one test for both no source and a closed table.
db::Table* DbGrid::Table() const { return link_->Active() ? link_->DataSet() : nullptr; }

bool DbGrid::Active() const { return Table() != nullptr; }

void DbGrid::BuildColumns() {
  columns_.clear();
  if (db::Table* t = Table()) {
    const QFontMetrics fm(font());
    for (int i = 0; i < t->FieldCount(); ++i) {
      const db::Field& f = t->FieldAt(i);
      const QString title = QString::fromStdString(f.FieldName());
      // The wider of title and usual value, plus 8 pixels of air: a title of 70 over values of 55
      // gives 78.
      const int width = std::max(fm.horizontalAdvance(title), DisplayWidth(f, fm)) + 8;
      columns_.push_back({i, width, title});
    }
  }
  // The selected column survives a rebuild if its index still exists; otherwise the first column
  // is taken, or -1 when there are no columns.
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
  // At least 4 pixels, so that a column dragged shut can still be seen and its border gripped.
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
  // Must come before selected_ changes: HandOver writes to the selected column's field. If the
  // field refuses the text, the exception leaves the selection where it was.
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
  // Whole lines only: a viewport 200 high with a title and rows of 17 gives 183 / 17 = 10. A
  // viewport lower than the title gives 0.
  return std::max(0, (viewport()->height() - TitleHeight()) / rowHeight_);
}

int DbGrid::ColumnLeft(int column) const {
  int x = IndicatorWidth() - leftOffset_;
  // The x may be negative: with an indicator of 11 and an offset of 30, column 0 starts at -19. A
  // column past the last yields the right edge of the last one.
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
  // Works in column coordinates, without the indicator and the scroll offset.
  const int area = viewport()->width() - IndicatorWidth();
  int left = 0;
  for (int c = 0; c < column; ++c) left += columns_[c].width;
  const int right = left + columns_[column].width;
  int offset = leftOffset_;
  if (left < offset) offset = left;
  // Scrolls just far enough to show the right edge: a column from 180 to 240 in an area of 200
  // gives offset 40. For a column wider than the area, min() picks its left edge instead.
  if (right > offset + area) offset = std::min(left, right - area);
  if (offset != leftOffset_) {
    leftOffset_ = std::max(0, offset);
    scrollDirty_ = true;
    editorStale_ = true;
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
  // The cursor's moves were only added up, so the line may lie far outside the grid. Clamping it
  // puts the cursor on the nearest edge line, which makes the rows scroll only when the cursor
  // leaves the view.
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
    // endInSight is kept from the first fetch because the second asks for just the rows that exist
    // below, so its own comparison would no longer show the end.
    rowsBelowAtEnd_ = endInSight || after < askedAfter_ ? after : -1;
    if (at < askedBefore_) {
      recNo_ = at + 1;
      recNoKnown_ = true;
    } else if (rowsBelowAtEnd_ >= 0 && count_ >= 0) {
      // With a count of 50 and 2 rows below, the current record is 48. From a stale count the
      // number is only good for show, so it stays marked unknown.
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
  // A row may carry fewer values than the table has fields; such a cell is empty.
  if (f >= static_cast<int>(values.size())) return {};
  return DisplayText(t->FieldAt(f).Kind(), values[f]);
}

// The old count_ and recNo_ are kept on purpose: the scroll bar goes on showing them until
// CountRows has new ones.
void DbGrid::PositionLost() {
  countStale_ = true;
  recNoKnown_ = false;
  rowsBelowAtEnd_ = -1;
}

void DbGrid::ScheduleCount() {
  if (countScheduled_) return;
  countScheduled_ = true;
  // A zero timer runs after the pending events, and countScheduled_ folds repeated requests into
  // one. With the grid as context object, the timer does not fire once the grid is gone.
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
  // Only the scroll bar changes, unless rows are to be read again anyway: set it now rather
  // than paint the rows again for it.
  if (rowsDirty_)
    viewport()->update();
  else
    UpdateScrollBars();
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
    // Only a wish is noted here, as counting now would hold up the caller; the figures below are
    // the best at hand.
    if (countStale_ || !recNoKnown_) countWanted_ = true;
    const std::int64_t shown = static_cast<std::int64_t>(rows_.size());
    const std::int64_t count = count_ >= 0 ? std::max(count_, shown) : shown;
    const std::int64_t recNo = recNo_ > 0 ? recNo_ : currentRow_ + 1;
    // The bar's range is int, so the count is capped. 100 rows with record 42 current give a range
    // of 0 to 99 and the value 41.
    const int max = static_cast<int>(std::min<std::int64_t>(count - 1, INT32_MAX - 1));
    v->setRange(0, std::max(0, max));
    v->setPageStep(std::max(1, VisibleRowCount()));
    v->setValue(static_cast<int>(std::clamp<std::int64_t>(recNo - 1, 0, max)));
  }
  int total = 0;
  for (const Column& c : columns_) total += c.width;
  QScrollBar* h = horizontalScrollBar();
  const int area = std::max(0, viewport()->width() - IndicatorWidth());
  // Shrinking the range may pull the value back, and that signal, not blocked here, updates
  // leftOffset_ through the constructor's handler.
  h->setRange(0, std::max(0, total - area));
  h->setPageStep(std::max(1, area));
  h->setSingleStep(20);
  if (h->value() != leftOffset_) {
    const QSignalBlocker blockH(h);
    h->setValue(leftOffset_);
    // Read back because the bar limits the value to its range.
    leftOffset_ = h->value();
  }
}

void DbGrid::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  Invalidate(true);
  // The rows and the scroll bar's figures are made ready before the first paint: set while
  // the grid paints, they would paint the scroll bar a second time right after the first.
  // A count they lack still waits for the paint.
  EnsureRows();
  UpdateScrollBars();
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

// ---- Focus ----

void DbGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The grid passes the focus on to an open editor. OtherFocusReason is left out because
  // SetEditorMode(false) uses it to take the focus while the editor is still visible; it would
  // bounce straight back.
  if (EditorMode() && event->reason() != Qt::OtherFocusReason) editor_->setFocus();
  viewport()->update();
}

void DbGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // Switching windows or opening a menu is not leaving the grid, and neither is a step between the
  // grid and its editor.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason &&
      !FocusInside()) {
    LeaveGrid();
  }
  viewport()->update();
}

void DbGrid::LeaveGrid() {
  // Handing over or putting the focus back can raise another focus-out, which must not start this
  // a second time.
  if (leaving_) return;
  db::Table* t = Table();
  if (t == nullptr) return;
  leaving_ = true;
  try {
    // Only a new row in which nothing was changed or typed is dropped; otherwise the typed text
    // goes to its field.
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
    // Cleared before the error is reported, so that a later attempt to leave is handled again.
    leaving_ = false;
    App().HandleException(e);
    return;
  }
  leaving_ = false;
}

}  // namespace ui
