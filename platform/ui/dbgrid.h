// DbGrid: the data grid over a table object, through a data source.
//
// One column per field of the table file, titled with the field's name, in the file's
// order; an indicator column marks the current row (an arrow; an I-beam while the row is
// being edited, a star for a new row). Values show through ui::DisplayText.
//
// Default options: editing in place, titles, indicator, column resize, column and row
// lines, Tab moving from cell to cell, confirmed delete, cancel on exit:
//  - typing into a cell puts the table object into edit state (DataSource::Edit) and opens
//    the in-place editor; a character the field cannot hold beeps; F2, Enter or a click on
//    the current cell open the editor; Esc first restores the cell's text, then cancels the
//    row;
//  - Insert starts a new row before the current one, Down on the last row one at the end;
//  - Ctrl+Del asks "Delete record?" (OK, Cancel) and deletes on OK;
//  - a move to another row posts a changed row and drops an unchanged new one (the table
//    object does that); an unchanged new row is also dropped when the grid loses the
//    focus; leaving the grid, another column or the row hands the typed text to its field,
//    and a refused text shows the error and keeps the focus and the editor;
//  - a right-click on a data cell makes its row and column current on the press and shows
//    the pop-up menu on the release; on the indicator it moves to the row and keeps the
//    column; on a title or a column border it leaves the current cell.
//
// Rows: the grid never reads the table through. It paints from Table::Window around the
// cursor, fetched at paint time after a change; notifications only mark it stale. The
// scroll bar's position follows the cursor's moves and the window's ends (the first or the
// last row in sight); RecordCount and RecNo, each a count over the table, are read only
// when a change of the rows makes them unknown, and then after the paint, when the events
// are through, so that neither a paint nor a move waits for a count.
#pragma once

#include <QAbstractScrollArea>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/db/table.h"

class QLineEdit;
class QPainter;
class QMenu;

namespace db {
class DataSource;
class Field;
}  // namespace db

namespace ui {

class DbGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  enum Option : unsigned {
    dgEditing = 1u << 0,
    dgTitles = 1u << 1,
    dgIndicator = 1u << 2,
    dgColumnResize = 1u << 3,
    dgColLines = 1u << 4,
    dgRowLines = 1u << 5,
    dgTabs = 1u << 6,
    dgConfirmDelete = 1u << 7,
    dgCancelOnExit = 1u << 8,
  };
  static constexpr unsigned kDefaultOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize |
                                              dgColLines | dgRowLines | dgTabs | dgConfirmDelete |
                                              dgCancelOnExit;

  explicit DbGrid(QWidget* parent = nullptr);
  ~DbGrid() override;

  db::DataSource* DataSource() const;
  void SetDataSource(db::DataSource* source);
  unsigned Options() const { return options_; }
  void SetOptions(unsigned options);
  QMenu* PopupMenu() const { return popup_; }
  void SetPopupMenu(QMenu* menu) { popup_ = menu; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on) { readOnly_ = on; }

  // Columns.
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  QString ColumnTitle(int column) const;
  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);
  // The current column (-1 when there is none) and its field.
  int SelectedIndex() const { return selected_; }
  // Hands typed text to its field first; throws what the field throws.
  void SetSelectedIndex(int column);
  db::Field* SelectedField() const;

  // Rows as painted (for tests and tools).
  int VisibleRowCount() const;
  int CurrentVisualRow();  // the current row's line among the rows shown, -1 when none
  int RowsShown();
  QString CellText(int visualRow, int column);
  // What the cell shows of it: "###" for a number too wide for the cell.
  QString ShownText(int visualRow, int column);
  // Viewport rectangle of a cell; row -1 is the title row, column -1 the indicator.
  QRect CellRect(int visualRow, int column) const;
  std::int64_t WindowFetches() const { return fetches_; }

  // The in-place editor.
  bool EditorMode() const;
  void SetEditorMode(bool on);
  QLineEdit* Editor() const { return editor_; }
  bool EditorModified() const { return editorModified_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  class Link;
  friend class Link;
  struct Column {
    int field;
    int width;
    QString title;
  };
  enum class Hit { None, Title, TitleIndicator, Border, Indicator, Cell };
  struct HitInfo {
    Hit kind = Hit::None;
    int row = -1;
    int column = -1;
  };

  db::Table* Table() const;
  bool Active() const;
  void BuildColumns();
  void Invalidate(bool scroll);
  void EnsureRows();
  void UpdateScrollBars();
  void SyncEditor();
  void LayoutMetrics();
  int TitleHeight() const;
  int IndicatorWidth() const;
  int ColumnLeft(int column) const;  // viewport x, horizontal scroll applied
  void MakeColumnVisible(int column);
  HitInfo HitTest(const QPoint& pos) const;
  QRect EditorRect();
  void PaintCells(QPainter& p);
  void PaintTitles(QPainter& p);
  void PaintIndicator(QPainter& p);

  // Handlers; each runs under the default error handler.
  bool HandleKey(QKeyEvent* event, bool fromEditor);
  bool HandleMoveKey(QKeyEvent* event, bool fromEditor);
  bool HandleCommandKey(QKeyEvent* event);
  bool BeginEdit();
  bool CanEditField() const;
  void TypeIntoCell(const QString& text);
  void Tab(bool forward);
  void MoveRows(int distance);
  void DownKey();
  void UpKey();
  void DeleteRow();
  void EscapeKey();
  void MoveToCell(int visualRow, int column);
  void HandOver();
  void LeaveGrid();
  bool FocusInside() const;

  std::unique_ptr<Link> link_;
  unsigned options_ = kDefaultOptions;
  bool readOnly_ = false;
  QMenu* popup_ = nullptr;
  std::vector<Column> columns_;
  int selected_ = -1;

  // The rows around the cursor, as last fetched, and the current row's line among them.
  std::vector<db::RowView> rows_;
  int currentRow_ = 0;
  bool rowsDirty_ = true;
  bool scrollDirty_ = true;
  bool updateQueued_ = false;  // a viewport update is asked for and not yet painted
  std::int64_t fetches_ = 0;
  int askedBefore_ = 0;
  int askedAfter_ = 0;

  // The scroll bar's figures: the row count and the current row's number (1-based).
  void PositionLost();
  void ScheduleCount();
  void CountRows();
  std::int64_t count_ = -1;
  bool countStale_ = true;
  std::int64_t recNo_ = 0;
  bool recNoKnown_ = false;
  bool countScheduled_ = false;
  bool countWanted_ = false;  // the scroll bar lacks a figure: counted after the next paint
  int rowsBelowAtEnd_ = -1;   // the last row was in sight at the last fetch: rows below the cursor

  int rowHeight_ = 17;
  int leftOffset_ = 0;

  QLineEdit* editor_ = nullptr;
  bool editorModified_ = false;
  bool editorStale_ = true;
  bool settingEditor_ = false;
  bool leaving_ = false;
  bool keyLeftByEditor_ = false;  // the key coming up now was the editor's and it left it

  int resizing_ = -1;  // column whose right border is being dragged
  int resizeStartX_ = 0;
  int resizeStartWidth_ = 0;
  bool rightPressed_ = false;
};

}  // namespace ui
