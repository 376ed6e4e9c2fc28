// DbGrid's keys and mouse: moving between cells and rows, the grid's own keys (Insert,
// Ctrl+Del, Esc, F2, Enter, Tab), which keys reach the editor and which go on to the window,
// clicks, column resizing and the pop-up menu.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/displaytext.h"
#include "platform/ui/message.h"

namespace ui {

namespace {

// Pixels on either side of a column's right border, in the title row, that count as the border:
// one at x = 100 is hit from 97 to 103.
constexpr int kResizeZone = 3;

}  // namespace

// ---- Keys ----

bool DbGrid::event(QEvent* event) {
  // Tab moves from cell to cell rather than to the next control.
  if (event->type() == QEvent::KeyPress && (options_ & dgTabs)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      // Called directly because QWidget::event would use Tab to move the focus before
      // keyPressEvent saw it.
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
      // Ignoring the event lets it travel on to the parent widgets.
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
  // The first character typed on a closed cell opens the editor and replaces the cell's text. With
  // Ctrl or Alt it is a shortcut, not text.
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
      // Each key starts afresh; viewportEvent sets the flag again only if the editor ignores this
      // one and it climbs to the viewport.
      keyLeftByEditor_ = false;
      SyncEditor();
      // The grid gets first pick, before the line edit sees the key, so that Up, Tab or Enter work
      // the same with the editor open.
      if (HandleKey(key, true)) return true;
      db::Field* field = SelectedField();
      const bool printable =
          IsPrintable(key->text()) && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
      // Only the new characters are tested against the field, not the text that would result.
      if (field != nullptr && printable && !AcceptsText(*field, key->text())) {
        Beep();
        return true;
      }
      const bool changes = printable || key->key() == Qt::Key_Backspace ||
                           key->key() == Qt::Key_Delete || key->matches(QKeySequence::Paste) ||
                           key->matches(QKeySequence::Cut);
      if (changes && !editorModified_) {
        // The row must be in edit state before its text changes. If that fails, the key is
        // swallowed and the cell keeps its text.
        if (!BeginEdit()) return true;
        // Entering edit state marks the editor stale. It is refreshed while editorModified_ is
        // still false, since afterwards SyncEditor leaves the text alone; the key then acts on the
        // field's current value.
        SyncEditor();
        editorModified_ = true;
      }
      return false;
    }
    case QEvent::FocusOut: {
      auto* focus = static_cast<QFocusEvent*>(event);
      // The same test as in focusOutEvent, needed here because the editor holds the focus while it
      // is open.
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
  // The key handlers use Table() without testing it, so this check must stay ahead of them.
  if (Table() == nullptr) return false;
  return HandleMoveKey(event, fromEditor) || HandleCommandKey(event);
}

namespace {

// Returns true even when the action failed: the error has been dealt with, and the key must not go
// on to the editor or the window as well.
bool Run(const std::function<void()>& fn) {
  Guarded(fn);
  return true;
}

// Drops the keypad modifier, so that arrows and Enter on the number pad count as plain keys.
Qt::KeyboardModifiers ChordModifiers(const QKeyEvent* event) {
  return event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

}  // namespace

// The arrows, Page Up and Down, Home and End, with or without Ctrl.
bool DbGrid::HandleMoveKey(QKeyEvent* event, bool fromEditor) {
  const Qt::KeyboardModifiers mods = ChordModifiers(event);
  const bool ctrl = mods == Qt::ControlModifier;
  const bool plain = mods == Qt::NoModifier;
  db::Table* t = Table();
  switch (event->key()) {
    case Qt::Key_Up:
      if (!plain) return false;
      return Run([this] { UpKey(); });
    case Qt::Key_Down:
      if (!plain) return false;
      return Run([this] { DownKey(); });
    case Qt::Key_PageUp:
      if (ctrl) return Run([t] { t->First(); });
      if (!plain) return false;
      // At least one row, so that the key still moves in a grid too low for a whole line.
      return Run([this] { MoveRows(-std::max(1, VisibleRowCount())); });
    case Qt::Key_PageDown:
      if (ctrl) return Run([t] { t->Last(); });
      if (!plain) return false;
      return Run([this] { MoveRows(std::max(1, VisibleRowCount())); });
    case Qt::Key_Home:
      if (ctrl) return Run([t] { t->First(); });
      // In the editor, plain Home and End belong to the caret; with Ctrl they have already moved
      // the table.
      if (!plain || fromEditor) return false;
      return Run([this] { SetSelectedIndex(0); });
    case Qt::Key_End:
      if (ctrl) return Run([t] { t->Last(); });
      if (!plain || fromEditor) return false;
      // Without columns this passes -1, which SetSelectedIndex turns away.
      return Run([this] { SetSelectedIndex(ColumnCount() - 1); });
    case Qt::Key_Left:
      if (!plain) return false;
      // In typed text the arrows move the caret; at its start they move to the next cell.
      if (fromEditor && editorModified_ &&
          (editor_->cursorPosition() > 0 || editor_->hasSelectedText())) {
        return false;
      }
      // In the first column nothing moves, yet the key is used up. Text not changed since it was
      // loaded does not hold the arrow back, even though it is selected.
      return Run([this] {
        if (selected_ > 0) SetSelectedIndex(selected_ - 1);
      });
    case Qt::Key_Right:
      if (!plain) return false;
      if (fromEditor && editorModified_ &&
          (editor_->cursorPosition() < editor_->text().size() || editor_->hasSelectedText())) {
        return false;
      }
      return Run([this] {
        if (selected_ < ColumnCount() - 1) SetSelectedIndex(selected_ + 1);
      });
    default:
      return false;
  }
}

// Tab, Insert, Ctrl+Del, Esc, F2 and Enter.
bool DbGrid::HandleCommandKey(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = ChordModifiers(event);
  const bool plain = mods == Qt::NoModifier;
  db::Table* t = Table();
  switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (!(options_ & dgTabs) || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        return false;
      }
      return Run([this, event] {
        // Shift+Tab may arrive as Backtab or as Tab with Shift; both go backward.
        Tab(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
      });
    case Qt::Key_Insert:
      if (!plain || !(options_ & dgEditing) || readOnly_) return false;
      return Run([this, t] {
        // The typed text belongs to the current row and must reach its field before the cursor
        // goes to the new one. If the field refuses it, no row is inserted.
        HandOver();
        t->Insert();
      });
    case Qt::Key_Delete:
      if (mods != Qt::ControlModifier) return false;
      return Run([this] { DeleteRow(); });
    case Qt::Key_Escape:
      if (!plain) return false;
      return Run([this] { EscapeKey(); });
    case Qt::Key_F2:
      if (!plain) return false;
      return Run([this] { SetEditorMode(true); });
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!plain) return false;
      return Run([this] {
        if (!EditorMode()) {
          SetEditorMode(true);
          return;
        }
        // Enter in an open editor confirms the text without leaving the cell. SyncEditor then
        // shows the value as the field holds it, and selecting it lets the next character replace
        // it.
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
  // An untouched new row is only dropped: Up does not also move to the row before. Text still in
  // the editor counts as a change, although the table does not know of it yet.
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
    // No line is shown below the new row, so it is the last one; dropping it here would make
    // repeated Down presses add and remove a row by turns.
    if (currentRow_ + 1 >= static_cast<int>(rows_.size())) return;
    t->Cancel();
    return;
  }
  t->Next();
  // Eof after Next means there was no row to move to, so Down starts a new one, provided the grid
  // and the table both allow changes.
  if (t->Eof() && (options_ & dgEditing) && !readOnly_ && t->CanModify()) t->Append();
}

// Goes through the cells in reading order: past the last column to the first one of the next row,
// and backward from the first column to the last one of the previous row.
void DbGrid::Tab(bool forward) {
  db::Table* t = Table();
  if (ColumnCount() == 0) return;
  if (forward) {
    if (selected_ < ColumnCount() - 1) {
      SetSelectedIndex(selected_ + 1);
    } else {
      // Text is handed over and the row moved before selected_ changes, so an exception from
      // either leaves the cell selected. Setting selected_ directly avoids a second hand-over,
      // this time to the new row.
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
  // A new row in an otherwise empty table can still be deleted, hence the test for insert state.
  if (readOnly_ || (t->IsEmpty() && t->State() != db::DataSetState::Insert)) return;
  if (options_ & dgConfirmDelete) {
    const MsgButton answer =
        ShowMessage(MsgIcon::Question, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                    MsgButton::Ok | MsgButton::Cancel);
    if (answer != MsgButton::Ok) return;
  }
  // The row is going, so its typed text is given up rather than handed to a field. This waits for
  // the answer: after Cancel the text is still there.
  editorModified_ = false;
  t->Delete();
}

// Works in two steps: the first Esc brings back the field's value and leaves the editor open, the
// next closes it and cancels the row's changes.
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
    // Starts from the scrolled position, so columns pushed out to the left have negative x; the
    // indicator lies over them, which is why points inside it are not looked up.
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
      // Tested before the title itself, as the zone reaches into both neighbours. Borders scrolled
      // under the indicator can't be gripped, and where two zones overlap the left column wins.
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
  // The line is not checked against the rows shown, so it may lie below the last one; MoveToCell
  // turns such a line away.
  const int row = (pos.y() - titleH) / rowHeight_;
  hit.row = row;
  if (pos.x() < indicator) {
    hit.kind = Hit::Indicator;
    return hit;
  }
  // Right of the last column the kind stays None, though the row is filled in.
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
  // The column goes first, since it hands over typed text; if that is refused, the exception also
  // stops the move to another row. A column of -1 keeps the present one.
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
      // currentRow_ is only right after a fetch, and the comparison decides between opening the
      // editor and moving.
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
    // Remembered so that the menu opens only on a release whose press was made here.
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
    // Measured from the start of the drag, not from the last move, so the minimum width causes no
    // drift: 60 wide, gripped at 100 and pulled to 130 gives 90, and back at 100 it is 60 again.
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
    // The first press of the double click has already made the cell current, so the editor opens
    // there.
    Guarded([this] { SetEditorMode(true); });
    return;
  }
  QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void DbGrid::wheelEvent(QWheelEvent* event) {
  // One notch is 120, positive when turned away from the user: 240 gives 2 steps and moves two
  // rows up.
  const int steps = event->angleDelta().y() / 120;
  if (steps != 0 && Active()) Guarded([this, steps] { Table()->MoveBy(-steps); });
  // Accepted even when nothing moved, so that a surrounding scroll area does not scroll instead.
  event->accept();
}

}  // namespace ui
