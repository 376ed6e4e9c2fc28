// The table object's window of rows: reading rows in the table's order (fetch), trimming the
// window, stepping the cursor, finding a row again after a change, a loop's open read, and
// what is known of the count and the place.
//
// Model. A table object holds one SQLite connection to its file and a window of rows last
// read, around the cursor (a deque of at most about 1,500 rows; a loop over the table
// reads ahead in growing batches, and a long loop of Next steps one open statement with
// the window down to the current row: see `stream` in tableimpl.h). Rows are addressed by SQLite's
// row id and ordered by the primary key (then the row id) when the table has one that is not the
// row id itself, else by the row id. Every read is an ordered query that starts from the key of
// a row the window holds ("the rows after this one"), bounded by a limit but for a loop's open
// read, which steps only as far as the loop goes, so moving costs the same whatever the table's
// size. Writes by any table object of the process over the same file raise the
// file's generation (see fileshare.h); the others then drop their window but keep their
// current row, and read on from its key.
#include <sqlite3.h>

#include <algorithm>
#include <climits>

#include "platform/db/datasource.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"
#include "platform/db/tablehelpers.h"
#include "platform/db/tableimpl.h"

namespace db {

using detail::Bit;
using detail::kStreamAfter;
using detail::StmtGuard;

namespace {

constexpr int kMinBatch = 16;
constexpr int kMaxBatch = 512;
constexpr std::size_t kMaxRows = 1024;  // the window's size before it is trimmed
constexpr std::size_t kKeepRows = 256;  // rows kept on the far side of the cursor when trimming
constexpr int kStreamRows = 16384;      // rows a keyed loop's statement gives, then again

}  // namespace

Row Table::Impl::TakeRow() {
  if (spare.empty()) return {};
  Row r = std::move(spare.back());
  spare.pop_back();
  return r;
}

void Table::Impl::Recycle(Row&& r) {
  if (spare.size() < kMaxRows) spare.push_back(std::move(r));
}

// The condition "comes after r" (or before) in the table's order. With a key, the order is
// (key columns..., row id) with empty values first, written out column by column so that
// empty key values compare as SQLite sorts them.
std::string Table::Impl::PosCond(const Row& r, bool after, std::vector<Value>& params) const {
  if (keyCols.empty()) {
    params.emplace_back(r.rowid);
    return rid + (after ? " > ?" : " < ?");
  }
  std::string out;
  std::string prefix;
  std::vector<Value> prefixParams;
  const std::size_t n = keyCols.size();
  // A range on the first key column, redundant with the terms below, lets SQLite walk the
  // key's index from this row on instead of sorting what follows it. Empty values sort
  // first, so going back it only holds when the column cannot be empty.
  std::string hint;
  const Value& first = r.values[keyCols[0]];
  if (!IsNull(first) && (after || cols[keyCols[0]].notNull)) {
    hint = cols[keyCols[0]].quoted + (after ? " >= ? AND " : " <= ? AND ");
    params.push_back(first);
  }
  for (std::size_t i = 0; i <= n; ++i) {
    const bool isRid = i == n;
    const std::string& c = isRid ? rid : cols[keyCols[i]].quoted;
    const Value v = isRid ? Value{r.rowid} : r.values[keyCols[i]];
    std::string term;
    std::vector<Value> termParams;
    if (IsNull(v)) {
      if (after) term = c + " IS NOT NULL";
    } else {
      term = after ? c + " > ?" : "(" + c + " < ? OR " + c + " IS NULL)";
      termParams.push_back(v);
    }
    if (!term.empty()) {
      if (!out.empty()) out += " OR ";
      out += "(" + prefix + term + ")";
      // The prefix's parameters come first in the text.
      params.insert(params.end(), prefixParams.begin(), prefixParams.end());
      params.insert(params.end(), termParams.begin(), termParams.end());
    }
    if (!isRid) {
      if (IsNull(v)) {
        prefix += c + " IS NULL AND ";
      } else {
        prefix += c + " = ? AND ";
        prefixParams.push_back(v);
      }
    }
  }
  return out.empty() ? "0" : "(" + hint + "(" + out + "))";
}

sqlite3_stmt* Table::Impl::FetchStatement(const std::string& cond, bool withFilter, bool desc,
                                          bool offset, std::uint64_t leaveOut, char tag) {
  // The statement is found by a short key; the full text is built only the first time.
  std::string key = cond;
  key += withFilter ? "|f" : "|-";
  key += desc ? 'd' : 'a';
  key += offset ? 'o' : '-';
  if (tag != 0) key += tag;
  if (leaveOut != 0) key += std::to_string(leaveOut);
  if (auto it = fetchStmts.find(key); it != fetchStmts.end()) return it->second;
  std::string sql = selectSql;
  if (leaveOut != 0) {
    sql = "SELECT " + rid;
    for (std::size_t c = 0; c < cols.size(); ++c)
      if (!(leaveOut & Bit(c))) sql += ", " + cols[c].quoted;
    sql += " FROM " + tableQ;
  }
  sql += WhereOrder(cond, withFilter, desc);
  sql += offset ? " LIMIT ? OFFSET ?" : " LIMIT ?";
  return KeptStatement(std::move(key), sql, tag != 0);
}

std::string Table::Impl::WhereOrder(const std::string& cond, bool withFilter, bool desc) const {
  std::string sql;
  if (withFilter || !cond.empty()) {
    sql += " WHERE ";
    if (withFilter) sql += filterSql;
    if (withFilter && !cond.empty()) sql += " AND ";
    if (!cond.empty()) sql += cond;
  }
  sql += desc ? orderDesc : orderAsc;
  return sql;
}

sqlite3_stmt* Table::Impl::KeptStatement(std::string key, const std::string& sql, bool tagged) {
  // The same text under another key (a tag) is a statement of its own.
  sqlite3_stmt* st = nullptr;
  const std::string stored = tagged ? key + '\n' + sql : sql;
  if (auto it = stmts.find(stored); it != stmts.end()) {
    st = it->second;
  } else {
    const int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) Fail(sqlite3_extended_errcode(db));
    stmts.emplace(stored, st);
  }
  fetchStmts.emplace(std::move(key), st);
  return st;
}

template <class Sink>
int Table::Impl::FetchEach(const std::string& cond, const std::vector<Value>& condParams, bool desc,
                           int limit, bool useFilter, std::int64_t offset, std::uint64_t leaveOut,
                           Sink sink) {
  const bool withFilter = useFilter && !filterSql.empty();
  sqlite3_stmt* st = FetchStatement(cond, withFilter, desc, offset > 0, leaveOut);
  StmtGuard g{st};
  int i = 1;
  if (withFilter)
    for (const Value& v : filterParams) Bind(st, i++, v);
  for (const Value& v : condParams) Bind(st, i++, v);
  sqlite3_bind_int(st, i++, limit);
  if (offset > 0) sqlite3_bind_int64(st, i++, offset);
  int n = 0;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ReadRow(st, sink(), leaveOut);
    ++n;
  }
  if (rc != SQLITE_DONE) Fail(sqlite3_extended_errcode(db));
  return n;
}

std::vector<Row> Table::Impl::Fetch(const std::string& cond, const std::vector<Value>& condParams,
                                    bool desc, int limit, bool useFilter, std::int64_t offset,
                                    std::uint64_t leaveOut) {
  std::vector<Row> out;
  out.reserve(static_cast<std::size_t>(std::min(limit, kMaxBatch)));
  FetchEach(cond, condParams, desc, limit, useFilter, offset, leaveOut, [&]() -> Row& {
    out.push_back(TakeRow());
    return out.back();
  });
  return out;
}

std::int64_t Table::Impl::Count(const std::string& cond, const std::vector<Value>& condParams) {
  std::string sql = "SELECT count(*) FROM " + tableQ;
  if (!filterSql.empty() || !cond.empty()) {
    sql += " WHERE ";
    sql += filterSql;
    if (!filterSql.empty() && !cond.empty()) sql += " AND ";
    sql += cond;
  }
  sqlite3_stmt* st = Prepare(sql);
  StmtGuard g{st};
  int i = 1;
  for (const Value& v : filterParams) Bind(st, i++, v);
  for (const Value& v : condParams) Bind(st, i++, v);
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) Fail(sqlite3_extended_errcode(db));
  return sqlite3_column_int64(st, 0);
}

std::int64_t Table::Impl::DataVersion() {
  sqlite3_stmt* st = Prepare("PRAGMA data_version");
  StmtGuard g{st};
  if (sqlite3_step(st) != SQLITE_ROW) Fail(sqlite3_extended_errcode(db));
  return sqlite3_column_int64(st, 0);
}

// When the file changed under this object, what it knew of the count and the place goes, and
// so do the rows read around the current one: stepping through rows another user removed
// would miscount.
void Table::Impl::CheckKnown() {
  const std::int64_t version = DataVersion();
  if (version == knownVersion) return;
  knownVersion = version;
  KeepOnlyCurrentRow();
  knownCount = knownPos = -1;
}

// The rows shown, counted only when not known for the file as it is.
std::int64_t Table::Impl::RowCount() {
  CheckKnown();
  if (knownCount < 0) knownCount = Count({}, {});
  return knownCount;
}

// Another table object of this process wrote to the file: the rows around the current one
// may have changed. Keep the current row as last read and read on from its key.
void Table::Impl::Sync() {
  if (!share || share->Generation() == seenGen) return;
  seenGen = share->Generation();
  KeepOnlyCurrentRow();
}

void Table::Impl::KeepOnlyCurrentRow() {
  EndOpenRead();
  if (rows.empty()) return;
  Row keep = std::move(rows[cur]);
  for (Row& r : rows) Recycle(std::move(r));
  rows.clear();
  rows.push_back(std::move(keep));
  cur = 0;
  startKnown = endKnown = false;
  fwdBatch = backBatch = kMinBatch;
  knownPos = -1;  // rows may have come or gone before the current one
}

void Table::Impl::ResetCursor() {
  EndOpenRead();
  for (Row& r : rows) Recycle(std::move(r));
  rows.clear();
  cur = 0;
  knownPos = -1;
  fwdBatch = backBatch = kMinBatch;
  seenGen = share ? share->Generation() : 0;
}

// The version is read before the rows: a change in between makes what is learned look older
// than it is, never newer.
void Table::Impl::LoadFirst() {
  ResetCursor();
  CheckKnown();
  std::vector<Row> got = Fetch({}, {}, false, kMinBatch);
  startKnown = true;
  endKnown = static_cast<int>(got.size()) < kMinBatch;
  for (Row& r : got) rows.push_back(std::move(r));
  bof = eof = rows.empty();
  knownPos = rows.empty() ? -1 : 0;
  if (rows.empty() || endKnown) knownCount = static_cast<std::int64_t>(rows.size());
}

void Table::Impl::LoadLast() {
  ResetCursor();
  CheckKnown();
  std::vector<Row> got = Fetch({}, {}, true, kMinBatch);
  endKnown = true;
  startKnown = static_cast<int>(got.size()) < kMinBatch;
  for (Row& r : got) rows.push_front(std::move(r));
  cur = rows.empty() ? 0 : rows.size() - 1;
  bof = eof = rows.empty();
  if (rows.empty() || startKnown) knownCount = static_cast<std::int64_t>(rows.size());
  if (!rows.empty() && knownCount > 0) knownPos = knownCount - 1;
}

// Stands on the stored row `rowid` if it passes the filter; otherwise on the row after the
// place of `hint` (the row as it was written or removed), else the one before it.
int Table::Impl::Reposition(std::int64_t rowid, const Row* hint) {
  ResetCursor();
  startKnown = endKnown = false;
  bof = eof = false;
  int where = 0;
  std::vector<Row> got;
  if (rowid != 0) got = Fetch(rid + " = ?", {Value{rowid}}, false, 1);
  if (got.empty() && hint) {
    std::vector<Value> p;
    const std::string after = PosCond(*hint, true, p);
    got = Fetch(after, p, false, 1);
    where = 1;
    if (got.empty()) {
      p.clear();
      const std::string before = PosCond(*hint, false, p);
      got = Fetch(before, p, true, 1);
      where = -1;
      if (!got.empty()) endKnown = true;
    }
  }
  if (got.empty()) {
    startKnown = endKnown = true;
    bof = eof = true;
    return 2;
  }
  rows.push_back(std::move(got.front()));
  return where;
}

std::uint64_t Table::Impl::ColumnsToLeaveOut() {
  std::uint64_t out = 0;
  bool anyAsked = false;
  for (std::size_t c = 0; c < asked.size(); ++c) anyAsked = anyAsked || asked[c];
  for (std::size_t c = 0; c < asked.size(); ++c) {
    unaskedRuns[c] = asked[c] || !anyAsked ? 0 : unaskedRuns[c] + 1;
    asked[c] = 0;
    if (unaskedRuns[c] >= 2) out |= Bit(c);
  }
  return out & ~keyMask;
}

void Table::Impl::Complete(Row& r) {
  if (r.unread == 0) return;
  std::vector<Row> got = Fetch(rid + " = ?", {Value{r.rowid}}, false, 1, false);
  for (std::size_t c = 0; c < cols.size(); ++c) {
    if (!(r.unread & Bit(c))) continue;
    // A row removed since it was read keeps no value for what was left out.
    r.values[c] = got.empty() ? Value{} : std::move(got.front().values[c]);
    unaskedRuns[c] = 0;
  }
  r.unread = 0;
  if (!got.empty()) Recycle(std::move(got.front()));
}

int Table::Impl::FetchForward(int atLeast) {
  if (endKnown || rows.empty()) return 0;
  const int n = std::max(fwdBatch, atLeast);
  fwdBatch = std::min(fwdBatch * 2, kMaxBatch);
  std::vector<Value> p;
  const std::string cond = PosCond(rows.back(), true, p);
  // Straight into the window: a read that fails midway leaves the rows read so far, in order.
  const int got = FetchEach(cond, p, false, n, true, 0, ColumnsToLeaveOut(), [&]() -> Row& {
    rows.push_back(TakeRow());
    return rows.back();
  });
  if (got < n) endKnown = true;
  return got;
}

int Table::Impl::FetchBackward(int atLeast) {
  if (startKnown || rows.empty()) return 0;
  const int n = std::max(backBatch, atLeast);
  backBatch = std::min(backBatch * 2, kMaxBatch);
  std::vector<Value> p;
  const std::string cond = PosCond(rows.front(), false, p);
  const int got = FetchEach(cond, p, true, n, true, 0, ColumnsToLeaveOut(), [&]() -> Row& {
    rows.push_front(TakeRow());
    ++cur;
    return rows.front();
  });
  if (got < n) startKnown = true;
  return got;
}

// A loop's rows straight from the statement: only tables whose columns each have a bit.
bool Table::Impl::CanStream() const { return cols.size() <= 64 && !rows.empty(); }

std::vector<Table::Impl*>& Table::Impl::OpenStreams() {
  static std::vector<Impl*> open;
  return open;
}

// A loop's statement in the row id order: only the columns read, no row id, no limit.
sqlite3_stmt* Table::Impl::CountedStreamStatement(const std::string& cond, bool withFilter,
                                                  std::uint64_t leaveOut) {
  std::string key = cond;
  key += withFilter ? "|fc" : "|-c";
  key += std::to_string(leaveOut);
  if (auto it = fetchStmts.find(key); it != fetchStmts.end()) return it->second;
  std::string list;
  for (std::size_t c = 0; c < cols.size(); ++c)
    if (!(leaveOut & Bit(c))) list += (list.empty() ? "" : ", ") + cols[c].quoted;
  const std::string sql = "SELECT " + (list.empty() ? rid : list) + " FROM " + tableQ +
                          WhereOrder(cond, withFilter, false);
  return KeptStatement(std::move(key), sql, true);
}

// Starts reading the rows after the current one from one statement, in a read transaction of
// its own so that where it stood can be asked within what it read. The window shrinks to the
// current row, which the rows read then replace one by one.
void Table::Impl::StartStream() {
  if (cur != 0 || rows.size() != 1) {
    Row keep = std::move(rows[cur]);
    for (Row& r : rows) Recycle(std::move(r));
    rows.clear();
    rows.push_back(std::move(keep));
    cur = 0;
  }
  startKnown = false;
  backBatch = kMinBatch;
  streamParams.clear();
  streamCond = PosCond(rows.front(), true, streamParams);
  const std::uint64_t leaveOut = ColumnsToLeaveOut();
  const bool withFilter = !filterSql.empty();
  const bool counted = keyCols.empty();
  sqlite3_stmt* st = counted ? CountedStreamStatement(streamCond, withFilter, leaveOut)
                             : FetchStatement(streamCond, withFilter, false, false, leaveOut, 's');
  Exec("BEGIN");
  int i = 1;
  try {
    if (withFilter)
      for (const Value& v : filterParams) Bind(st, i++, v);
    for (const Value& v : streamParams) Bind(st, i++, v);
  } catch (...) {
    sqlite3_clear_bindings(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    throw;
  }
  if (!counted) sqlite3_bind_int(st, i, kStreamRows);
  stream = st;
  streamCounted = counted;
  streamLeft = kStreamRows;
  streamGiven = 0;
  streamAll = ~std::uint64_t{0} >> (64 - cols.size());
  streamRowid = false;
  streamMask = 0;
  streamCol.assign(cols.size(), -1);
  int column = counted ? -1 : 0;  // after the row id, when the statement reads it
  for (std::size_t c = 0; c < cols.size(); ++c) {
    if (leaveOut & Bit(c)) continue;
    streamCol[c] = ++column;
    streamMask |= Bit(c);
  }
  OpenStreams().push_back(this);
}

void Table::Impl::EndStream() {
  if (!stream) return;
  sqlite3_reset(stream);
  sqlite3_clear_bindings(stream);
  stream = nullptr;
  streamRowid = false;
  // Nothing was written in it: its end cannot fail but by misuse, which a rollback ends too.
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  std::vector<Impl*>& open = OpenStreams();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

// A row of a keyed table's statement: its key columns are read at once (a new start reads
// on from them), and its row id at the statement's last row, for the same reason.
void Table::Impl::TakeKeyedStreamRow() {
  Row& r = rows.front();
  for (int k : keyCols) ReadStreamColumn(r, static_cast<std::size_t>(k));
  streamRowid = --streamLeft > 0;
  if (!streamRowid) r.rowid = sqlite3_column_int64(stream, 0);
}

// Done or failed: the current row stays. If its id was not read, it is found in what the
// statement read: after a full pass it was the last row; after a failure, the n-th.
bool Table::Impl::StreamEnded(int rc) {
  Row& r = rows.front();
  const int error = rc == SQLITE_DONE ? 0 : sqlite3_extended_errcode(db);
  const bool limitReached = !streamCounted && rc == SQLITE_DONE && streamLeft == 0;
  if (streamRowid) {
    std::optional<std::int64_t> id;
    try {
      if (error == 0) {
        std::vector<Row> at = Fetch({}, {}, true, 1);
        if (!at.empty()) {
          id = at.front().rowid;
          Recycle(std::move(at.front()));
        }
      } else {
        id = StreamRowidAt(streamGiven);
      }
    } catch (...) {
    }
    if (!id) {
      // Not to be found: the row is lost, as if the table had been emptied.
      LoseStreamRow();
      if (error != 0) Fail(error);
      return false;
    }
    r.rowid = *id;
  }
  EndStream();
  if (error != 0) Fail(error);
  if (!limitReached) {
    endKnown = true;
    return false;
  }
  StartStream();
  return true;
}

std::optional<std::int64_t> Table::Impl::StreamRowidAt(std::int64_t given) {
  if (given <= 0) return std::nullopt;
  const std::uint64_t noColumns = ~std::uint64_t{0} >> (64 - cols.size());
  std::vector<Row> at = Fetch(streamCond, streamParams, false, 1, true, given - 1, noColumns);
  if (at.empty()) return std::nullopt;
  const std::int64_t id = at.front().rowid;
  Recycle(std::move(at.front()));
  return id;
}

void Table::Impl::LoseStreamRow() {
  EndStream();
  for (Row& gone : rows) Recycle(std::move(gone));
  rows.clear();
  cur = 0;
  startKnown = endKnown = true;
  bof = eof = true;
  knownCount = knownPos = -1;
}

void Table::Impl::ReadStreamColumn(Row& r, std::size_t column) {
  ReadValue(sqlite3_column_value(stream, streamCol[column]), column, r.values[column]);
  r.unread &= ~Bit(column);
}

// Ends the loop's open read: the current row keeps what the statement holds of it and
// becomes an ordinary window of one row. Its id, when the statement did not give it, is
// looked up before the read ends; should that fail, the row is lost and the error raised.
void Table::Impl::EndOpenRead() {
  forwardRun = 0;
  if (!stream) return;
  Row& r = rows.front();
  for (std::size_t c = 0; c < cols.size(); ++c)
    if ((r.unread & streamMask & Bit(c)) != 0) ReadStreamColumn(r, c);
  if (streamRowid) {
    std::optional<std::int64_t> id;
    if (!streamCounted) {
      id = sqlite3_column_int64(stream, 0);
    } else {
      try {
        id = StreamRowidAt(streamGiven);
      } catch (...) {
        LoseStreamRow();
        throw;
      }
    }
    if (!id) {
      LoseStreamRow();
      return;
    }
    r.rowid = *id;
  }
  EndStream();
  endKnown = false;
}

void Table::Impl::Trim() {
  if (rows.size() <= kMaxRows) return;
  if (cur > kKeepRows) {
    const std::size_t drop = cur - kKeepRows;
    for (std::size_t i = 0; i < drop; ++i) Recycle(std::move(rows[i]));
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(drop));
    cur -= drop;
    startKnown = false;
    backBatch = kMinBatch;
  }
  if (rows.size() - cur > kKeepRows + 1 && rows.size() > kMaxRows) {
    for (std::size_t i = cur + kKeepRows + 1; i < rows.size(); ++i) Recycle(std::move(rows[i]));
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(cur + kKeepRows + 1), rows.end());
    endKnown = false;
    fwdBatch = kMinBatch;
  }
}

// Moves the cursor within the rows as the file holds them; returns how far it moved.
int Table::Impl::Step(int distance) {
  if (stream && distance == 1) return StepInStream();
  if (rows.empty()) {
    bof = eof = true;
    return 0;
  }
  int moved = 0;
  if (distance > 0) {
    bof = false;
    eof = false;
    while (moved < distance) {
      if (cur + 1 < rows.size()) {
        ++cur;
        ++moved;
        if (knownPos >= 0) ++knownPos;
      } else if (stream || (forwardRun >= kStreamAfter && distance == 1 && CanStream())) {
        if (!StreamNext()) {
          eof = true;
          if (knownPos >= 0) knownCount = knownPos + 1;
          break;
        }
        ++moved;
        if (knownPos >= 0) ++knownPos;
      } else if (FetchForward() == 0) {
        eof = true;
        // Walked from a known place to the end: the count is known too.
        if (knownPos >= 0) knownCount = knownPos + 1;
        break;
      }
    }
  } else if (distance < 0) {
    eof = false;
    bof = false;
    while (moved > distance) {
      if (cur > 0) {
        --cur;
        --moved;
        if (knownPos >= 0) --knownPos;
      } else if (FetchBackward() == 0) {
        bof = true;
        knownPos = 0;
        break;
      }
    }
  }
  Trim();
  return moved;
}

const Value& Table::Impl::ValueAt(int index) {
  static const Value empty;
  if (state == DataSetState::Edit || state == DataSetState::Insert)
    return pending[static_cast<std::size_t>(index)];
  if (state == DataSetState::Inactive || rows.empty()) return empty;
  const auto i = static_cast<std::size_t>(index);
  asked[i] = 1;
  Row& r = cur == 0 ? rows.front() : rows[cur];
  if (r.unread & Bit(i)) {
    if (stream && (streamMask & Bit(i))) {
      ReadStreamColumn(r, i);
    } else {
      EndOpenRead();
      Complete(r);
    }
  }
  return r.values[i];
}

void Table::Impl::SetValueAt(int index, Value v, Field* field) {
  if (state != DataSetState::Edit && state != DataSetState::Insert)
    throw EDatabaseError(Msg("Dataset not in edit or insert mode"));
  pending[static_cast<std::size_t>(index)] = std::move(v);
  modified = true;
  Notify([field](DataLink& l) { l.RecordChanged(field); });
}

}  // namespace db
