// Inside of the table object: the SQLite connection, the schema as fields see it, the
// buffered window of rows around the cursor and the pending row, each a part of its own.
// Shared by the table object's files (table*.cpp) and field.cpp only.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/datasource.h"
#include "platform/db/fileshare.h"
#include "platform/db/table.h"

namespace db {

namespace detail {

// How a declared column type is read: the field kind, the most characters of a text, the
// range of a whole number, and whether SQLite would turn a number-like text into a number
// when storing it (its numeric affinities).
struct ColumnType {
  FieldKind kind = FieldKind::Text;
  int size = 0;
  std::int64_t min = INT64_MIN;
  std::int64_t max = INT64_MAX;
  bool numericAffinity = false;
};
ColumnType ParseDeclaredType(std::string_view declared);

std::string QuoteIdentifier(std::string_view name);

// Whether SQLite's numeric affinity would store `text` as a number.
bool LooksNumeric(std::string_view text);

}  // namespace detail

struct Column {
  std::string name;
  std::string quoted;
  std::string declared;
  detail::ColumnType type;
  bool notNull = false;
  bool hasDefault = false;
};

// How RowidBefore renumbered rows: a list of moves, or rows [lo, hi] spread by `stride`
// (upwards from `base`, or downwards ending at `base`).
struct Renumbering {
  bool any = false;
  std::vector<std::pair<std::int64_t, std::int64_t>> moves;  // sorted by old id
  std::int64_t lo = 0, hi = 0, base = 0, stride = 0;
  bool down = false;
  std::optional<std::int64_t> Map(std::int64_t id) const;
};

struct Row {
  std::int64_t rowid = 0;
  std::vector<Value> values;
  std::uint64_t unread = 0;  // columns (bit per index) left out when the row was read
};

namespace detail {

// The table object's parts, each of one purpose; Table::Impl is made of them.

// The settings the program gives the table object.
struct TableSettings {
  explicit TableSettings(std::string componentName) : name(std::move(componentName)) {}
  std::string name;
  std::string databaseName;
  std::string tableName;
  std::string filter;
  bool filtered = false;
  unsigned filterOptions = 0;
};

// The connection to the table file and the schema as the fields and the reads see it.
struct TableSchema {
  sqlite3* db = nullptr;
  std::string path;
  std::shared_ptr<detail::FileShare> share;
  bool readOnly = false;
  std::vector<Column> cols;
  std::vector<std::unique_ptr<Field>>
      fields;                // kept after Close, remade when the next Open differs
  std::vector<int> keyCols;  // order before the row id; empty: row id order
  bool rowidAlias = false;   // an INTEGER PRIMARY KEY column is the row id
  std::string rid;           // the row id's name, quoted
  std::string tableQ;        // the table's name, quoted
  std::string selectSql;     // SELECT rid, columns FROM table
  std::string orderAsc, orderDesc;
  std::string filterSql;
  std::vector<Value> filterParams;
  std::unordered_map<std::string, sqlite3_stmt*> stmts;       // by SQL text, finalized at close
  std::unordered_map<std::string, sqlite3_stmt*> fetchStmts;  // the same statements, by a short key
};

// The window of rows last read around the cursor, a loop's open read, and what is known of
// the count and the place.
struct RowWindow {
  // The window of rows last read, in order, and the cursor in it.
  std::deque<Row> rows;
  std::vector<Row> spare;  // rows that left the window, kept for their storage
  std::size_t cur = 0;
  bool bof = true, eof = true;
  bool startKnown = false, endKnown = false;  // rows.front() is the first row / back() the last
  std::uint64_t seenGen = 0;
  int fwdBatch = 16, backBatch = 16;

  // Which columns a loop reads: a batch read ahead leaves out the columns that nothing read
  // during the last two batches (key columns always stay); one read later fills the row.
  std::vector<char> asked;       // read since the last batch
  std::vector<int> unaskedRuns;  // batches in a row during which nothing read the column
  std::uint64_t keyMask = 0;

  // A loop's read kept open: after kStreamAfter moves by Next in a row, the rows after the
  // window are stepped one by one from one statement instead of being copied into the
  // window. rows then holds just the current row, whose columns are read from the statement
  // when first asked for (`unread`). Every other operation, a write through any object over
  // the file and the program going idle end it first (EndOpenRead), so no read stays open
  // while nothing runs.
  // In the row id order the statement reads neither the row id nor a limit, both of which
  // SQLite would work out for every row: the current row's id is found when asked for, as
  // the n-th row after where the statement began, in the same read. With a key it reads the
  // row id and starts again every kStreamRows rows, from the key columns of its last row.
  sqlite3_stmt* stream = nullptr;
  bool streamCounted = false;    // row id order: the statement gives no row ids
  std::uint64_t streamMask = 0;  // the columns the statement reads
  std::vector<int> streamCol;    // each column's place in the statement's result, or -1
  int streamLeft = 0;            // rows the statement may still give before its limit
  std::int64_t streamGiven = 0;  // rows it gave; the current row is the last of them
  std::uint64_t streamAll = 0;   // every column's bit
  bool streamRowid = false;      // the current row's id is still to be found
  std::string streamCond;        // where it began, for finding where it stands
  std::vector<Value> streamParams;
  int forwardRun = 0;  // moves by Next since anything else touched the rows

  // What is known of the rows shown without counting them: how many there are and the
  // 0-based place of rows[cur] (-1: not known). Both hold for the file as it was at
  // `knownVersion` (PRAGMA data_version, which moves when another connection commits);
  // this object's own writes adjust them.
  std::int64_t knownCount = -1;
  std::int64_t knownPos = -1;
  std::int64_t knownVersion = -1;
};

// The row being edited or inserted, and the lock on the row being edited.
struct PendingRow {
  DataSetState state = DataSetState::Inactive;
  std::vector<Value> pending;
  std::vector<Value> editBase;  // the row as Edit read it, to tell which fields were changed
  bool modified = false;
  bool appending = false;
  bool locked = false;
  std::int64_t lockedRow = 0;
  std::optional<Row> beforeAppend;
};

}  // namespace detail

struct Table::Impl : detail::FileShare::Member,
                     detail::TableSettings,
                     detail::TableSchema,
                     detail::RowWindow,
                     detail::PendingRow {
  Impl(Table& table, std::string componentName)
      : detail::TableSettings(std::move(componentName)), self(table) {}
  ~Impl() override;

  Table& self;
  std::vector<DataSource*> sources;

  // Field access.
  const Value& ValueAt(int index);
  // The current row's value of column `index` straight from a loop's open statement when it
  // is there and not read yet; else nullptr (ValueAt then).
  sqlite3_value* StreamValue(int index) {
    const auto i = static_cast<std::size_t>(index);
    if (stream == nullptr || (rows.front().unread & streamMask & (std::uint64_t{1} << i)) == 0)
      return nullptr;
    asked[i] = 1;
    return sqlite3_column_value(stream, streamCol[i]);
  }
  void Complete(Row& r);  // reads the columns the row was read without
  void SetValueAt(int index, Value v, Field* field);
  std::string Msg(const std::string& message) const;

  // Notifications.
  template <class F>
  void Notify(F f) {
    for (std::size_t i = 0; i < sources.size(); ++i) {
      DataSource* s = sources[i];
      for (std::size_t j = 0; j < LinkCount(s); ++j) f(*LinkAt(s, j));
    }
  }
  static std::size_t LinkCount(DataSource* s);
  static DataLink* LinkAt(DataSource* s, std::size_t i);

  void RowidsRenumbered(const detail::FileShare::Renumber& renumber) override;
  void EndOpenRead() override;

  // Engine.
  void OpenFile();
  // OpenFile's steps, in order.
  void LocateFile();
  std::string ShortName() const;
  void Connect();
  std::string ReadTableName(const std::string& shortName);
  std::vector<std::pair<int, int>> ReadColumns(const std::string& table,
                                               const std::string& shortName);
  void ChooseRowidName(const std::string& shortName);
  void SetOrder(std::vector<std::pair<int, int>> pk);
  void SetJournal();
  void KeepOrMakeFields();
  void CloseFile();
  void CheckActive() const;
  void CheckCanModify() const;
  void CompileFilter();
  [[noreturn]] void Fail(int rc) const;
  sqlite3_stmt* Prepare(const std::string& sql);
  void Exec(const std::string& sql);
  void Bind(sqlite3_stmt* st, int index, const Value& v, const Column* col = nullptr);
  void ReadRow(sqlite3_stmt* st, Row& into, std::uint64_t leaveOut = 0) const;
  void ReadValue(sqlite3_value* sv, std::size_t column, Value& v) const;
  // The statement for Fetch's rows; `tag` keeps statements that must not be shared apart.
  sqlite3_stmt* FetchStatement(const std::string& cond, bool withFilter, bool desc, bool offset,
                               std::uint64_t leaveOut, char tag = 0);
  // The statement of `sql`, prepared once and then found by `key`.
  sqlite3_stmt* KeptStatement(std::string key, const std::string& sql, bool tagged);
  std::string WhereOrder(const std::string& cond, bool withFilter, bool desc) const;
  Row TakeRow();
  void Recycle(Row&& r);
  std::string PosCond(const Row& r, bool after, std::vector<Value>& params) const;
  std::vector<Row> Fetch(const std::string& cond, const std::vector<Value>& condParams, bool desc,
                         int limit, bool useFilter = true, std::int64_t offset = 0,
                         std::uint64_t leaveOut = 0);
  // As Fetch, reading each row into the Row that `sink()` returns; returns how many.
  template <class Sink>
  int FetchEach(const std::string& cond, const std::vector<Value>& condParams, bool desc, int limit,
                bool useFilter, std::int64_t offset, std::uint64_t leaveOut, Sink sink);
  std::uint64_t ColumnsToLeaveOut();
  std::int64_t Count(const std::string& cond, const std::vector<Value>& condParams);
  std::int64_t DataVersion();
  void CheckKnown();  // forgets the count and place when the file changed under them
  std::int64_t RowCount();
  void Sync();
  void KeepOnlyCurrentRow();  // drops the other rows read, to be read again
  void LoadFirst();
  void LoadLast();
  // Returns where it stood: 0 on `rowid`, 1 after the hint, -1 before it, 2 on no row.
  int Reposition(std::int64_t rowid, const Row* hint);
  int FetchForward(int atLeast = 0);
  bool CanStream() const;
  sqlite3_stmt* CountedStreamStatement(const std::string& cond, bool withFilter,
                                       std::uint64_t leaveOut);
  void StartStream();
  // The next row of a loop's open read, started here if need be; false at the end, the
  // current row staying as it was. Inline: a loop over a big table comes here for each row.
  bool StreamNext() {
    if (stream == nullptr) {
      if (endKnown) return false;
      StartStream();
    }
    for (;;) {
      const int rc = sqlite3_step(stream);
      if (rc == SQLITE_ROW) {
        ++streamGiven;
        rows.front().unread = streamAll;  // the only row while the statement is open
        if (streamCounted)
          streamRowid = true;
        else
          TakeKeyedStreamRow();
        return true;
      }
      if (!StreamEnded(rc)) return false;
    }
  }
  void TakeKeyedStreamRow();
  bool StreamEnded(int rc);  // the statement gave no row: true when it was started again
  // Step(1) with the read open.
  int StepInStream() {
    bof = eof = false;
    if (!StreamNext()) {
      eof = true;
      if (knownPos >= 0) knownCount = knownPos + 1;
      return 0;
    }
    if (knownPos >= 0) ++knownPos;
    return 1;
  }
  int NextInOpenRead();  // MoveBy(1) with the read open
  // The id of the `given`-th row the open statement gave, looked up within its read.
  std::optional<std::int64_t> StreamRowidAt(std::int64_t given);
  void LoseStreamRow();  // the current row cannot be found again: no rows are shown
  void EndStream();
  static std::vector<Impl*>& OpenStreams();  // the objects whose `stream` is open
  void ReadStreamColumn(Row& r, std::size_t column);
  int FetchBackward(int atLeast = 0);
  void Trim();
  int Step(int distance);
  void UpdateData();
  void ReleaseLock();
  std::int64_t RowidBefore(std::int64_t r, Renumbering& out);
  // RowidBefore's steps.
  std::int64_t RowidScalar(const std::string& sql, std::int64_t arg, bool& isNull);
  std::optional<std::int64_t> SpreadNeighbourhood(std::int64_t r, std::int64_t maxId,
                                                  Renumbering& out);
  std::vector<std::int64_t> NeighbourIds(std::int64_t r, std::size_t& at);
  std::int64_t SpreadSide(std::int64_t r, std::int64_t prev, bool none, std::int64_t minId,
                          std::int64_t maxId, Renumbering& out);
  void ResetCursor();
  // Post's writes, inside its transaction.
  std::int64_t WriteEdited();
  std::int64_t WriteInserted(Renumbering& renumbered);
  template <class T>
  void ChangeFilterSetting(T& setting, T value);

  // One IMMEDIATE transaction; rolled back unless committed.
  class Transaction {
   public:
    explicit Transaction(Impl& d) : d_(d) {
      d_.share->EndOpenReads();
      d_.Exec("BEGIN IMMEDIATE");
    }
    ~Transaction() {
      if (!done_) sqlite3_exec(d_.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
      d_.Exec("COMMIT");
      done_ = true;
    }

   private:
    Impl& d_;
    bool done_ = false;
  };
};

}  // namespace db
