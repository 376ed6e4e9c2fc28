// Table: a table object over one table file, the dataset engine's cursor.
//
// A table file is an SQLite 3 database that holds exactly one table. The object is a cursor
// of its own over the rows that pass its filter, with its own current row and at most one
// pending row; two objects over one file are separate cursors, each showing the rows it
// last read. It never holds all rows: it keeps a window around the cursor and reads more
// as the cursor moves, so opening, moving and posting cost the same for ten rows as for a
// million.
//
// Row order: by the primary key when the table has one, else the table's own order, in
// which a row inserted in the middle stays where it was inserted.
//
// States: Inactive (closed), Browse (no pending row), Edit (the current row is open for
// changes), Insert (a new row not yet in the file stands at the cursor). The pending row
// counts as changed once a field has been given a value; a row just opened by Edit or
// Insert is unchanged.
//
// Every post or delete is one SQLite transaction (rollback journal, synchronous=EXTRA): a row
// whose Post returned survives a crash or a power loss. Values reach SQL only as bound parameters
// and every identifier is quoted. Edit locks the row it reads afresh; the lock belongs to the
// process (two objects of one program never block each other) and is released at Post, Cancel,
// Close and process death. Another process's Edit of a locked row fails with
// EDBEngineError "Record locked by another user.".
//
// Errors: see db/errors.h for which messages carry the component name.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/field.h"
#include "platform/db/value.h"

namespace db {

class DataSource;

enum class DataSetState { Inactive, Browse, Edit, Insert };

enum FilterOption : unsigned { foCaseInsensitive = 1u, foNoPartialCompare = 2u };

// One row of the window that a grid shows around the cursor.
struct RowView {
  std::int64_t bookmark = 0;  // identifies the stored row; 0 for a row not in the file
  std::vector<Value> values;  // in the fields' order
  bool current = false;       // the cursor's row (the pending row when editing/inserting)
};

class Table {
 public:
  explicit Table(std::string componentName = {});
  // Closes without posting: a pending row is dropped and its lock released.
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& Name() const;
  void SetName(std::string name);

  // Settings, made while the object is closed.
  // DatabaseName: the directory of the table files; empty means the working directory.
  const std::string& DatabaseName() const;
  void SetDatabaseName(std::string directory);
  // TableName: a file name in that directory, matched without regard to case; a name
  // without extension means the ".DB" file of that name ("expenses" finds expenses.DB or
  // expenses.db).
  const std::string& TableName() const;
  void SetTableName(std::string name);
  // Filter: an expression over column names (=, <>, <, >, <=, >=, AND, OR, NOT,
  // parentheses, 'text' constants, numbers, and the words TRUE, FALSE and NULL, which take
  // the type of the column they are compared with). It holds for every row the object reads
  // while Filtered is on. A filter naming a column the table lacks fails at Open with
  // "<component>: Field '<name as written>' not found". With foCaseInsensitive, text
  // columns compare with text constants without regard to case.
  const std::string& Filter() const;
  void SetFilter(std::string expression);
  bool Filtered() const;
  void SetFiltered(bool on);
  unsigned FilterOptions() const;
  void SetFilterOptions(unsigned options);

  // Opens the file and stands on the first row. A missing file, a file that is not an
  // SQLite database, one with no table or more than one raise EDBEngineError and leave the
  // file as it was. A file that may be read but not written opens read-only.
  void Open();
  void Close();
  bool Active() const;
  void SetActive(bool on);
  std::string FilePath() const;  // the file found at Open

  DataSetState State() const;
  bool CanModify() const;  // false for a file that cannot be written

  // The fields, in the file's column order.
  int FieldCount() const;
  Field& FieldAt(int index) const;
  // Lookup without regard to case; FieldByName raises
  // "<component>: Field '<name as given>' not found".
  Field* FindField(std::string_view name) const;
  Field& FieldByName(std::string_view name) const {
    // Inline for a loop that looks up the same names on every row: the last names looked
    // up, compared by their spelling, before the lookup without regard to case.
    for (const RecentField& r : recent_)
      if (r.field != nullptr && std::string_view(r.name) == name) return *r.field;
    if (Field* f = FindField(name)) return *f;
    FieldNotFound(name);
  }

  // Cursor. Each move first ends a pending row: UpdateData on the links, then a changed row
  // is posted and an unchanged one dropped (CheckBrowseMode); if that post fails, the move
  // does not happen. Prior on the first row and Next on the last row stay there and set Bof
  // or Eof. After First and Last, Eof (and Bof) are set only when the object shows no rows.
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);  // returns how far it moved
  bool Eof() const;
  bool Bof() const;
  bool IsEmpty() const;  // shows no rows (a pending insert not counted)
  void CheckBrowseMode();

  // Position for scroll bars: 1-based number of the current row among the rows shown, and
  // how many rows are shown. Each is counted over the table only when not already known:
  // First, a walk to the end and Last after a count teach them, this object's own Insert,
  // Append and Delete keep them, and a change of the file by another connection (another
  // object or process) makes the next call count again.
  std::int64_t RecNo() const;
  std::int64_t RecordCount() const;
  // Goes to the n-th row (1-based, clamped), ending a pending row first as any move does.
  void MoveToRecNo(std::int64_t n);
  std::int64_t Bookmark() const;  // the current stored row, 0 when none
  void GotoBookmark(std::int64_t bookmark);

  // Editing.
  // Edit: nothing while editing or inserting; on an object that shows no rows, Insert;
  // otherwise checks CanModify ("<component>: Cannot modify a read-only dataset"), reads
  // the current row afresh from the file and locks it, and opens it unchanged.
  void Edit();
  // Insert: ends a pending row as a move does, checks CanModify, opens a blank row at the
  // current row's place (the current row and those below move one line down).
  void Insert();
  // Append: as Insert, but the blank row stands after the last row.
  void Append();
  // Post: in browse state "<component>: Dataset not in edit or insert mode". Otherwise
  // UpdateData on the links, then the required fields (FocusControl on the links, then
  // "Field '<name>' must have a value"), then writes the row (also when nothing changed)
  // as a change of the current row or as a new row. The object returns to browse, reads its
  // rows again and the written row stays current. A refused write leaves the row pending in
  // its state and the file as it was.
  void Post();
  // Cancel: drops the pending row and its lock; the row that was current before an insert
  // is current again.
  void Cancel();
  // Delete: while inserting, Cancel. On an object that shows no rows
  // "<component>: Cannot perform this operation on an empty dataset". Otherwise checks
  // CanModify and removes the current row from the file at once, dropping pending changes;
  // the following row becomes current, or the one before when the last was removed.
  void Delete();
  bool Modified() const;  // the pending row has been changed

  // Rows around the cursor without moving it: up to `before` rows above the current one,
  // the current (or pending) row, and up to `after` rows below, in order. An object that
  // shows no rows and holds no pending row gives none.
  std::vector<RowView> Window(int before, int after) const;

  // A long loop of Next reads its rows from one open statement, which keeps the file open for
  // reading (and so blocks other processes' writes) between two moves. Every other operation
  // and every write through any object over the file end that read; this ends it for every
  // table object, for when the program is about to wait for input.
  static void EndOpenReads();

  // Data sources over this object, told of every change (see db/datasource.h).
  void AttachSource(DataSource* source);
  void DetachSource(DataSource* source);

 private:
  friend class Field;
  struct Impl;
  [[noreturn]] void FieldNotFound(std::string_view name) const;
  std::unique_ptr<Impl> d_;
  // The fields last found by FindField, with the names as they were spelled then.
  struct RecentField {
    Field* field = nullptr;
    std::string name;
  };
  mutable std::array<RecentField, 2> recent_{};
};

}  // namespace db
