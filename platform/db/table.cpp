// The dataset engine: table objects over SQLite table files.
//
// Model. A table object holds one SQLite connection to its file and a window of rows last
// read, around the cursor (a deque of at most about 1,500 rows; a loop over the table
// reads ahead in growing batches, and a long loop of Next steps one open statement with
// the window down to the current row: see `stream` in tableimpl.h). Rows are addressed by SQLite's
// row id and ordered by the primary key (then the row id) when the table has one that is not the
// row id itself, else by the row id. Every read is a bounded, ordered query that starts from the
// key of a row the window holds ("the rows after this one"), so moving costs the same whatever the
// table's size. Writes by any table object of the process over the same file raise the
// file's generation (see fileshare.h); the others then drop their window but keep their
// current row, and read on from its key.
//
// A row inserted in the middle of a table without a key needs a row id between its
// neighbours. It takes one close below the row it is inserted before (at most 2^12 below),
// leaving room on both sides. When the neighbours have no room between them, the up to 2 x
// 1024 rows around the place are spaced evenly over the ids they span, if those leave room;
// otherwise (a densely numbered table, as SQLite makes them) the smaller side of the table
// is spread once by a stride of 2^20, which leaves room at every place on that side. Both
// happen in the insert's transaction, are refused while another process holds a row lock on
// the file, and carry this process's locks and buffered rows along.
//
// Writes: each Post and Delete is one IMMEDIATE transaction with synchronous=EXTRA; the file
// uses a rollback journal (journal_mode=DELETE) unless it is in WAL mode, which it keeps. Values
// are bound; identifiers are quoted.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <system_error>

#include "platform/db/datasource.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"
#include "platform/db/filter.h"
#include "platform/db/tableimpl.h"

namespace db {

namespace fs = std::filesystem;
using detail::FileShare;

namespace {

constexpr int kMinBatch = 16;
constexpr int kMaxBatch = 512;
constexpr std::size_t kMaxRows = 1024;  // the window's size before it is trimmed
constexpr std::size_t kKeepRows = 256;  // rows kept on the far side of the cursor when trimming
constexpr std::int64_t kInsertStep = std::int64_t{1} << 12;  // the most a new row takes of its room
constexpr std::int64_t kSpreadStride = std::int64_t{1} << 20;  // room per row after spreading
constexpr int kRelabelRows = 1024;                             // rows each side spaced anew
constexpr int kBusyTimeoutMs = 500;
constexpr int kStreamAfter = 1024;  // moves by Next in a row before a loop reads from a statement
constexpr int kStreamRows = 16384;  // rows one statement gives before it starts again

// Row id arithmetic near the ends of the 64-bit range.
__extension__ typedef __int128 Wide;

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// ASCII letters only, as the C locale's tolower, without its call per character: field
// lookups run once per row in the program's loops.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Byte for byte, inline: cheaper than a call to memcmp for the short names looked up per row.
bool SameSpelling(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// A column's bit in a row's set of columns left out; tables of more columns read them all.
constexpr std::uint64_t Bit(std::size_t column) {
  return column < 64 ? std::uint64_t{1} << column : 0;
}

// Resets a statement when a read or write with it ends, so no lock outlives the call.
struct StmtGuard {
  sqlite3_stmt* st;
  ~StmtGuard() {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
};

}  // namespace

namespace detail {

std::string QuoteIdentifier(std::string_view name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q += '"';
    q += c;
  }
  q += '"';
  return q;
}

bool LooksNumeric(std::string_view t) {
  std::size_t i = 0, n = t.size();
  while (i < n && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
  while (n > i && std::isspace(static_cast<unsigned char>(t[n - 1]))) --n;
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  bool digits = false;
  while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) {
    ++i;
    digits = true;
  }
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) {
      ++i;
      digits = true;
    }
  }
  if (!digits) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    bool exp = false;
    while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) {
      ++i;
      exp = true;
    }
    if (!exp) return false;
  }
  return i == n;
}

ColumnType ParseDeclaredType(std::string_view declared) {
  std::string up;
  for (char c : declared) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ColumnType t;
  // SQLite's affinity rules decide what it does with a number-like text.
  const bool intAff = up.find("INT") != std::string::npos;
  const bool textAff =
      !intAff && (up.find("CHAR") != std::string::npos || up.find("CLOB") != std::string::npos ||
                  up.find("TEXT") != std::string::npos);
  const bool blobAff = !intAff && !textAff && (up.empty() || up.find("BLOB") != std::string::npos);
  t.numericAffinity = !textAff && !blobAff;

  std::string base = up;
  int size = 0;
  if (auto open = up.find('('); open != std::string::npos) {
    base = up.substr(0, open);
    const auto close = up.find(')', open);
    const std::string inner =
        up.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    size = std::atoi(inner.c_str());
  }
  while (!base.empty() && std::isspace(static_cast<unsigned char>(base.back()))) base.pop_back();
  while (!base.empty() && std::isspace(static_cast<unsigned char>(base.front()))) base.erase(0, 1);

  auto is = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (base == n) return true;
    return false;
  };
  if (is({"LOGICAL", "BOOLEAN", "BOOL"})) {
    t.kind = FieldKind::Logical;
  } else if (is({"CURRENCY", "MONEY"})) {
    t.kind = FieldKind::Money;
  } else if (is({"DATE"})) {
    t.kind = FieldKind::Date;
  } else if (is({"SMALLINT", "SHORT"})) {
    t.kind = FieldKind::Integer;
    t.min = -32768;
    t.max = 32767;
  } else if (is({"LONG", "LONGINT"})) {
    t.kind = FieldKind::Integer;
    t.min = INT32_MIN;
    t.max = INT32_MAX;
  } else if (is({"INTEGER", "INT", "BIGINT"})) {
    t.kind = FieldKind::Integer;
  } else if (is({"REAL", "FLOAT", "DOUBLE", "DOUBLE PRECISION", "NUMBER", "NUMERIC", "DECIMAL"})) {
    t.kind = FieldKind::Float;
  } else if (is({"TEXT", "CHAR", "VARCHAR", "ALPHA", "CHARACTER", "NCHAR", "NVARCHAR",
                 "VARYING CHARACTER", "STRING", "CLOB", ""})) {
    t.kind = FieldKind::Text;
    t.size = size > 0 ? size : 0;
  } else if (intAff) {
    t.kind = FieldKind::Integer;
  } else if (up.find("REAL") != std::string::npos || up.find("FLOA") != std::string::npos ||
             up.find("DOUB") != std::string::npos) {
    t.kind = FieldKind::Float;
  } else {
    t.kind = FieldKind::Text;
    t.size = textAff && size > 0 ? size : 0;
  }
  return t;
}

}  // namespace detail

std::string ComponentMessage(const std::string& component, const std::string& message) {
  return component.empty() ? message : component + ": " + message;
}

// --- Impl: small helpers -------------------------------------------------------------

Table::Impl::~Impl() = default;

std::size_t Table::Impl::LinkCount(DataSource* s) { return s->links_.size(); }
DataLink* Table::Impl::LinkAt(DataSource* s, std::size_t i) { return s->links_[i]; }

std::string Table::Impl::Msg(const std::string& message) const {
  return ComponentMessage(name, message);
}

void Table::Impl::CheckActive() const {
  if (state == DataSetState::Inactive)
    throw EDatabaseError(Msg("Cannot perform this operation on a closed dataset"));
}

void Table::Impl::CheckCanModify() const {
  if (readOnly) throw EDatabaseError(Msg("Cannot modify a read-only dataset"));
}

void Table::Impl::Fail(int rc) const {
  const std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const std::string file = fs::path(path).filename().string();
  switch (rc) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_ROWID:
      throw EDBEngineError("Key violation.");
    case SQLITE_CONSTRAINT_CHECK: {
      std::string rule = detail;
      if (auto p = rule.find(": "); p != std::string::npos) rule = rule.substr(p + 2);
      throw EDBEngineError("The row breaks a rule of the table (" + rule + ").");
    }
    case SQLITE_CONSTRAINT_NOTNULL: {
      std::string column = detail;
      if (auto p = column.rfind('.'); p != std::string::npos) column = column.substr(p + 1);
      throw EDBEngineError("Field '" + column + "' must have a value");
    }
    default:
      break;
  }
  switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
      throw EDBEngineError("The table refused the row: " + detail + ".");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      throw EDBEngineError("Table is busy.");
    case SQLITE_READONLY:
      throw EDBEngineError("Table is read-only: " + file + ".");
    case SQLITE_FULL:
      throw EDBEngineError("Disk full: the row was not written.");
    case SQLITE_NOTADB:
      throw EDBEngineError(file + " is not a table file.");
    case SQLITE_CORRUPT:
      throw EDBEngineError(file + " is damaged.");
    case SQLITE_CANTOPEN:
      throw EDBEngineError("Cannot open table file " + path + ".");
    case SQLITE_IOERR:
      throw EDBEngineError("Cannot read or write " + file + ": " + detail + ".");
    case SQLITE_NOMEM:
      throw EDBEngineError("Not enough memory.");
    default:
      throw EDBEngineError("Table error: " + detail + ".");
  }
}

sqlite3_stmt* Table::Impl::Prepare(const std::string& sql) {
  if (auto it = stmts.find(sql); it != stmts.end()) return it->second;
  sqlite3_stmt* st = nullptr;
  const int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &st, nullptr);
  if (rc != SQLITE_OK) Fail(sqlite3_extended_errcode(db));
  stmts.emplace(sql, st);
  return st;
}

void Table::Impl::Exec(const std::string& sql) {
  sqlite3_stmt* st = Prepare(sql);
  StmtGuard g{st};
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) Fail(sqlite3_extended_errcode(db));
}

void Table::Impl::Bind(sqlite3_stmt* st, int i, const Value& v, const Column* col) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::monostate>(v)) {
    rc = sqlite3_bind_null(st, i);
  } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
    rc = sqlite3_bind_int64(st, i, *n);
  } else if (const auto* d = std::get_if<double>(&v)) {
    rc = sqlite3_bind_double(st, i, *d);
  } else {
    const std::string& s = std::get<std::string>(v);
    // A number-like text in a text column of numeric affinity would be stored as a number
    // ("0042" as 42); stored as bytes it stays as typed.
    if (col && col->type.kind == FieldKind::Text && col->type.numericAffinity &&
        detail::LooksNumeric(s))
      rc = sqlite3_bind_blob64(st, i, s.data(), s.size(), SQLITE_TRANSIENT);
    else
      rc = sqlite3_bind_text64(st, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  if (rc != SQLITE_OK) Fail(rc);
}

// One column value as the field of `column` holds it, reusing the storage `v` already has.
void Table::Impl::ReadValue(sqlite3_value* sv, std::size_t column, Value& v) const {
  const int type = sqlite3_value_type(sv);
  if (type == SQLITE_NULL) {
    v = std::monostate{};
    return;
  }
  auto setText = [&] {
    const void* p = type == SQLITE_BLOB ? sqlite3_value_blob(sv)
                                        : static_cast<const void*>(sqlite3_value_text(sv));
    const auto n = static_cast<std::size_t>(sqlite3_value_bytes(sv));
    std::string* s = std::get_if<std::string>(&v);
    if (!s) s = &v.emplace<std::string>();
    if (p)
      s->assign(static_cast<const char*>(p), n);
    else
      s->clear();
  };
  const FieldKind kind = cols[column].type.kind;
  if (kind == FieldKind::Text || kind == FieldKind::Date || type == SQLITE_BLOB) {
    setText();
    return;
  }
  const bool number = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
  switch (kind) {
    case FieldKind::Integer:
      if (type == SQLITE_INTEGER)
        v = sqlite3_value_int64(sv);
      else if (type == SQLITE_FLOAT)
        v = sqlite3_value_double(sv);
      else
        setText();
      break;
    case FieldKind::Float:
    case FieldKind::Money:
      if (number)
        v = sqlite3_value_double(sv);
      else
        setText();
      break;
    case FieldKind::Logical:
      if (number) {
        v = std::int64_t{sqlite3_value_double(sv) != 0 ? 1 : 0};
      } else {
        setText();
        const std::string t = Lower(std::get<std::string>(v));
        if (t == "true" || t == "t")
          v = std::int64_t{1};
        else if (t == "false" || t == "f")
          v = std::int64_t{0};
      }
      break;
    default:
      setText();
  }
}

// Reads the statement's current row into `r`, reusing the storage `r` already has (rows
// that leave the window are recycled, so a long loop allocates next to nothing).
void Table::Impl::ReadRow(sqlite3_stmt* st, Row& r, std::uint64_t leaveOut) const {
  r.rowid = sqlite3_column_int64(st, 0);
  r.values.resize(cols.size());
  r.unread = leaveOut;
  int column = 0;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    if (leaveOut & Bit(i)) continue;
    // One column value, then its accessors: cheaper than a column call for each.
    ReadValue(sqlite3_column_value(st, ++column), i, r.values[i]);
  }
}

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
  if (withFilter || !cond.empty()) {
    sql += " WHERE ";
    if (withFilter) sql += filterSql;
    if (withFilter && !cond.empty()) sql += " AND ";
    if (!cond.empty()) sql += cond;
  }
  sql += desc ? orderDesc : orderAsc;
  sql += offset ? " LIMIT ? OFFSET ?" : " LIMIT ?";
  // The same text under another key (a tag) is a statement of its own.
  sqlite3_stmt* st = nullptr;
  const std::string stored = tag == 0 ? sql : key + '\n' + sql;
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
  sqlite3_stmt* st = FetchStatement(streamCond, withFilter, false, false, leaveOut, 's');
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
  sqlite3_bind_int(st, i, kStreamRows);
  stream = st;
  streamLeft = kStreamRows;
  streamRowid = false;
  streamMask = 0;
  streamCol.assign(cols.size(), -1);
  int column = 0;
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

// The next row from the statement into the current row's place, its columns and its row id
// left to be read when asked for (key columns at once: a new start reads on from them; the
// id at the statement's last row, for the same reason).
bool Table::Impl::StreamNext() {
  if (!stream) {
    if (endKnown) return false;
    StartStream();
  }
  for (;;) {
    const int rc = sqlite3_step(stream);
    Row& r = rows.front();  // the only row while the statement is open
    if (rc == SQLITE_ROW) {
      r.unread = ~std::uint64_t{0} >> (64 - cols.size());
      for (int k : keyCols) ReadStreamColumn(r, static_cast<std::size_t>(k));
      streamRowid = --streamLeft > 0;
      if (!streamRowid) r.rowid = sqlite3_column_int64(stream, 0);
      return true;
    }
    // Done or failed: the current row stays. If its id was not read, it is found in what the
    // statement read: after a full pass it was the last row; after a failure, the n-th.
    const int error = rc == SQLITE_DONE ? 0 : sqlite3_extended_errcode(db);
    const bool limitReached = rc == SQLITE_DONE && streamLeft == 0;
    if (streamRowid) {
      const int given = kStreamRows - streamLeft;
      std::vector<Row> at;
      try {
        at = error == 0 ? Fetch({}, {}, true, 1)
                        : Fetch(streamCond, streamParams, false, 1, true, given - 1);
      } catch (...) {
      }
      if (!at.empty()) {
        r.rowid = at.front().rowid;
        Recycle(std::move(at.front()));
      } else {
        // Not to be found: the row is lost, as if the table had been emptied.
        EndStream();
        for (Row& gone : rows) Recycle(std::move(gone));
        rows.clear();
        cur = 0;
        startKnown = endKnown = true;
        bof = true;
        knownPos = -1;
        if (error != 0) Fail(error);
        return false;
      }
    }
    EndStream();
    if (error != 0) Fail(error);
    if (!limitReached) {
      endKnown = true;
      return false;
    }
    StartStream();
  }
}

void Table::Impl::ReadStreamColumn(Row& r, std::size_t column) {
  ReadValue(sqlite3_column_value(stream, streamCol[column]), column, r.values[column]);
  r.unread &= ~Bit(column);
}

// Ends the loop's open read: the current row keeps what the statement holds of it and
// becomes an ordinary window of one row.
void Table::Impl::EndOpenRead() {
  forwardRun = 0;
  if (!stream) return;
  Row& r = rows.front();
  if (streamRowid) r.rowid = sqlite3_column_int64(stream, 0);
  for (std::size_t c = 0; c < cols.size(); ++c)
    if ((r.unread & streamMask & Bit(c)) != 0) ReadStreamColumn(r, c);
  EndStream();
  endKnown = false;
}

void Table::EndOpenReads() {
  std::vector<Impl*>& open = Impl::OpenStreams();
  while (!open.empty()) open.back()->EndOpenRead();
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
  if (stream && distance == 1) {
    bof = eof = false;
    if (StreamNext()) {
      if (knownPos >= 0) ++knownPos;
      return 1;
    }
    eof = true;
    if (knownPos >= 0) knownCount = knownPos + 1;
    return 0;
  }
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

void Table::Impl::UpdateData() {
  Notify([](DataLink& l) { l.UpdateData(); });
}

void Table::Impl::ReleaseLock() {
  if (!locked) return;
  locked = false;
  if (share) share->UnlockRow(lockedRow);
}

void Table::Impl::RowidsRenumbered(const FileShare::Renumber& renumber) {
  auto move = [&](std::int64_t& id) {
    if (const std::optional<std::int64_t> to = renumber(id)) id = *to;
  };
  for (Row& r : rows) move(r.rowid);
  if (locked) move(lockedRow);
  if (beforeAppend) move(beforeAppend->rowid);
}

std::optional<std::int64_t> Renumbering::Map(std::int64_t id) const {
  if (!moves.empty()) {
    auto it = std::lower_bound(moves.begin(), moves.end(), std::make_pair(id, INT64_MIN));
    if (it != moves.end() && it->first == id) return it->second;
    return std::nullopt;
  }
  if (stride == 0 || id < lo || id > hi) return std::nullopt;
  return down ? base - (hi - id) * stride : base + (id - lo) * stride;
}

// A row id for a new row just before the stored row `r`, in file order (the filter does not
// matter here: hidden rows hold their places too). Runs inside the write transaction. When
// `r` and the row before it have no room between them, rows are renumbered (see the top of
// this file) and `out` says how, for after the commit.
std::int64_t Table::Impl::RowidBefore(std::int64_t r, Renumbering& out) {
  auto scalar = [&](const std::string& sql, std::int64_t arg, bool& isNull) {
    sqlite3_stmt* st = Prepare(sql);
    StmtGuard g{st};
    if (sqlite3_bind_parameter_count(st) > 0) sqlite3_bind_int64(st, 1, arg);
    if (sqlite3_step(st) != SQLITE_ROW) Fail(sqlite3_extended_errcode(db));
    isNull = sqlite3_column_type(st, 0) == SQLITE_NULL;
    return sqlite3_column_int64(st, 0);
  };
  auto between = [](std::int64_t lo, std::int64_t hi) {
    const Wide gap = static_cast<Wide>(hi) - lo - 1;
    return hi - static_cast<std::int64_t>(std::clamp<Wide>(gap / 2, 1, kInsertStep));
  };
  bool none = false;
  const std::int64_t prev =
      scalar("SELECT max(" + rid + ") FROM " + tableQ + " WHERE " + rid + " < ?", r, none);
  if (none && r > INT64_MIN + kInsertStep) return r - kInsertStep;
  if (!none && static_cast<Wide>(r) - prev >= 2) return between(prev, r);

  if (share->OthersHoldRowLocks())
    throw EDBEngineError(
        "Table is busy: another user is editing it. Try again when that row is saved.");

  // Renumbering moves rows through ids above the highest, so they never collide.
  bool isNull = false;
  const std::int64_t maxId = scalar("SELECT max(" + rid + ") FROM " + tableQ, 0, isNull);
  const std::int64_t minId = scalar("SELECT min(" + rid + ") FROM " + tableQ, 0, isNull);
  sqlite3_stmt* move = Prepare("UPDATE " + tableQ + " SET " + rid + " = ? WHERE " + rid + " = ?");
  auto moveRow = [&](std::int64_t from, std::int64_t to) {
    StmtGuard g{move};
    sqlite3_bind_int64(move, 1, to);
    sqlite3_bind_int64(move, 2, from);
    if (sqlite3_step(move) != SQLITE_DONE) Fail(sqlite3_extended_errcode(db));
  };

  // 1. Spread the neighbourhood evenly over the ids it already spans, when they leave room.
  if (static_cast<Wide>(maxId) + 2 * kRelabelRows + 2 < INT64_MAX) {
    std::vector<std::int64_t> ids;
    auto collect = [&](const std::string& sql, std::int64_t from) {
      sqlite3_stmt* st = Prepare(sql);
      StmtGuard g{st};
      sqlite3_bind_int64(st, 1, from);
      sqlite3_bind_int(st, 2, kRelabelRows);
      int rc;
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(st, 0));
      if (rc != SQLITE_DONE) Fail(sqlite3_extended_errcode(db));
    };
    collect("SELECT " + rid + " FROM " + tableQ + " WHERE " + rid + " < ? ORDER BY " + rid +
                " DESC LIMIT ?",
            r);
    std::reverse(ids.begin(), ids.end());
    const std::size_t at = ids.size();  // the new row goes before ids[at]
    collect("SELECT " + rid + " FROM " + tableQ + " WHERE " + rid + " >= ? ORDER BY " + rid +
                " LIMIT ?",
            r);
    if (ids.size() >= 3 && at > 0) {
      // The first and last rows of the window stay; the rest and the new row are spaced
      // evenly between them.
      const Wide span = static_cast<Wide>(ids.back()) - ids.front();
      const Wide slots = static_cast<Wide>(ids.size());  // gaps between ids.size() + 1 places
      if (span / slots >= 4) {
        std::vector<std::pair<std::int64_t, std::int64_t>> moves;
        std::int64_t newId = 0;
        for (std::size_t i = 1, place = 1; i + 1 < ids.size() || place == at; ++place) {
          const std::int64_t id =
              static_cast<std::int64_t>(ids.front() + span * static_cast<Wide>(place) / slots);
          if (place == at) {
            newId = id;
            continue;
          }
          if (id != ids[i]) moves.emplace_back(ids[i], id);
          ++i;
        }
        std::int64_t spare = maxId;
        for (auto& [from, to] : moves) moveRow(from, ++spare);
        spare = maxId;
        for (auto& [from, to] : moves) moveRow(++spare, to);
        std::sort(moves.begin(), moves.end());
        out.moves = std::move(moves);
        out.any = !out.moves.empty();
        return newId;
      }
    }
  }

  // 2. The neighbourhood is dense: spread the smaller side of the table once, by a stride
  // that leaves room at every place on it.
  bool n1 = false;
  const std::int64_t above =
      scalar("SELECT count(*) FROM " + tableQ + " WHERE " + rid + " >= ?", r, n1);
  const std::int64_t below =
      none ? 0 : scalar("SELECT count(*) FROM " + tableQ + " WHERE " + rid + " < ?", r, n1);
  auto strideFor = [](Wide room, Wide span) {
    return static_cast<std::int64_t>(std::min<Wide>(kSpreadStride, room / (span + 2)));
  };
  const std::int64_t upStride =
      strideFor(static_cast<Wide>(INT64_MAX) - maxId, static_cast<Wide>(maxId) - r);
  const std::int64_t downStride =
      none ? 0 : strideFor(static_cast<Wide>(minId) - INT64_MIN, static_cast<Wide>(prev) - minId);
  const bool up = upStride >= 2 && (downStride < 2 || above <= below);
  if (!up && downStride < 2)
    throw EDBEngineError("Table is full: no room for another row at this place.");
  Renumbering plan;
  if (up) {
    plan.lo = r;
    plan.hi = maxId;
    plan.stride = upStride;
    plan.base = maxId + upStride;
  } else {
    plan.lo = minId;
    plan.hi = prev;
    plan.stride = downStride;
    plan.base = minId - downStride;
    plan.down = true;
  }
  sqlite3_stmt* st = Prepare("UPDATE " + tableQ + " SET " + rid + " = ? + (" + rid +
                             " - ?) * ? WHERE " + rid + " BETWEEN ? AND ?");
  StmtGuard g{st};
  sqlite3_bind_int64(st, 1, up ? plan.base : plan.base - (plan.hi - plan.lo) * plan.stride);
  sqlite3_bind_int64(st, 2, plan.lo);
  sqlite3_bind_int64(st, 3, plan.stride);
  sqlite3_bind_int64(st, 4, plan.lo);
  sqlite3_bind_int64(st, 5, plan.hi);
  if (sqlite3_step(st) != SQLITE_DONE) Fail(sqlite3_extended_errcode(db));
  plan.any = true;
  out = std::move(plan);
  // Room now lies between the row before and the (renumbered) row r.
  const std::int64_t newR = up ? *out.Map(r) : r;
  const std::int64_t newPrev = up ? prev : *out.Map(prev);
  if (none) return newR - kInsertStep;
  return between(newPrev, newR);
}

// --- Opening and closing --------------------------------------------------------------

namespace {

// The file a table name stands for: in `directory` (empty: the working directory), with
// ".DB" added to a name without extension, the file name matched without regard to case.
fs::path FindTableFile(const std::string& directory, const std::string& tableName) {
  fs::path name(tableName);
  if (!name.has_extension()) name += ".DB";
  const fs::path dir = directory.empty() ? fs::path(".") : fs::path(directory);
  const fs::path wanted = dir / name;
  std::error_code ec;
  if (fs::exists(wanted, ec)) return wanted;
  const fs::path parent = wanted.parent_path();
  const std::string file = name.filename().string();
  fs::path found;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string candidate = it->path().filename().string();
    if (SameName(candidate, file) && (found.empty() || candidate < found.filename().string()))
      found = it->path();
  }
  if (found.empty()) throw EDBEngineError("Table file not found: " + wanted.string());
  return found;
}

}  // namespace

void Table::Impl::OpenFile() {
  if (tableName.empty()) throw EDatabaseError(Msg("Missing TableName property"));
  const fs::path file = FindTableFile(databaseName, tableName);
  std::error_code ec;
  path = fs::absolute(file, ec).lexically_normal().string();
  if (ec) path = file.string();
  const std::string shortName = fs::path(path).filename().string();
  if (!fs::is_regular_file(path, ec)) throw EDBEngineError(shortName + " is not a table file.");
  const std::string dir = fs::path(path).parent_path().string();
  // The rollback journal is made beside the file, so the directory must be writable too.
  readOnly = ::access(path.c_str(), R_OK | W_OK) != 0 || ::access(dir.c_str(), W_OK | X_OK) != 0;
  if (::access(path.c_str(), R_OK) != 0)
    throw EDBEngineError("Cannot read table file " + path + ".");

  // SQLite's memory statistics take a global mutex on every allocation; nothing here
  // reads them. Only possible before SQLite starts, so the first open tries it.
  static const bool quiet = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)quiet;
  share = FileShare::For(path, !readOnly);
  if (!share) throw EDBEngineError("Cannot open table file " + path + ".");
  share->EndOpenReads();  // setting the journal mode below must not wait for them
  const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                    SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_PRIVATECACHE;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) Fail(rc);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);

  // Exactly one table (SQLite's own tables aside). Nothing is written before this holds.
  std::string table;
  {
    sqlite3_stmt* st = Prepare(
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE "
        "'\\'");
    StmtGuard g{st};
    int count = 0, s;
    while ((s = sqlite3_step(st)) == SQLITE_ROW) {
      if (count++ == 0) table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    if (s != SQLITE_DONE) Fail(sqlite3_extended_errcode(db));
    if (count == 0) throw EDBEngineError("Table does not exist: " + shortName + " holds no table.");
    if (count > 1)
      throw EDBEngineError(shortName + " is not a table file: it holds " + std::to_string(count) +
                           " tables.");
  }
  tableQ = detail::QuoteIdentifier(table);

  cols.clear();
  std::vector<std::pair<int, int>> pk;  // (position in key, column)
  {
    sqlite3_stmt* st =
        Prepare("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
    StmtGuard g{st};
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    int s;
    while ((s = sqlite3_step(st)) == SQLITE_ROW) {
      Column c;
      c.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      c.declared = t ? t : "";
      c.type = detail::ParseDeclaredType(c.declared);
      c.quoted = detail::QuoteIdentifier(c.name);
      c.notNull = sqlite3_column_int(st, 2) != 0;
      c.hasDefault = sqlite3_column_type(st, 3) != SQLITE_NULL;
      if (const int k = sqlite3_column_int(st, 4); k > 0)
        pk.emplace_back(k, static_cast<int>(cols.size()));
      cols.push_back(std::move(c));
    }
    if (s != SQLITE_DONE) Fail(sqlite3_extended_errcode(db));
  }
  if (cols.empty())
    throw EDBEngineError(shortName + " is not a table file: its table has no columns.");

  // The row id under a name that no column takes.
  rid.clear();
  for (const char* candidate : {"rowid", "oid", "_rowid_"}) {
    if (std::none_of(cols.begin(), cols.end(),
                     [&](const Column& c) { return SameName(c.name, candidate); })) {
      rid = candidate;
      break;
    }
  }
  sqlite3_stmt* probe = nullptr;
  if (rid.empty() ||
      sqlite3_prepare_v2(db, ("SELECT " + rid + " FROM " + tableQ + " LIMIT 0").c_str(), -1, &probe,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(probe);
    throw EDBEngineError(shortName +
                         " holds a table without row ids, which this program cannot use.");
  }
  sqlite3_finalize(probe);

  std::sort(pk.begin(), pk.end());
  keyCols.clear();
  for (auto& [pos, col] : pk) keyCols.push_back(col);
  // INTEGER PRIMARY KEY is the row id itself: the row id order is the key order.
  rowidAlias = keyCols.size() == 1 && Lower(cols[keyCols[0]].declared) == "integer";
  if (rowidAlias) keyCols.clear();

  std::string select = "SELECT " + rid;
  for (const Column& c : cols) select += ", " + c.quoted;
  selectSql = select + " FROM " + tableQ;
  if (keyCols.empty()) {
    orderAsc = " ORDER BY " + rid;
    orderDesc = " ORDER BY " + rid + " DESC";
  } else {
    orderAsc = " ORDER BY ";
    orderDesc = " ORDER BY ";
    for (int k : keyCols) {
      orderAsc += cols[k].quoted + ", ";
      orderDesc += cols[k].quoted + " DESC, ";
    }
    orderAsc += rid;
    orderDesc += rid + " DESC";
  }

  asked.assign(cols.size(), 0);
  unaskedRuns.assign(cols.size(), 0);
  keyMask = 0;
  for (int k : keyCols) keyMask |= Bit(static_cast<std::size_t>(k));
  if (cols.size() > 64) keyMask = ~std::uint64_t{0};  // read every column of a wider table

  CompileFilter();

  if (!readOnly) {
    // A file in WAL mode stays in it (the mode is stored in the file; its commits are as
    // atomic); any other gets the rollback journal.
    bool wal = false;
    {
      sqlite3_stmt* st = Prepare("PRAGMA journal_mode");
      StmtGuard g{st};
      if (sqlite3_step(st) == SQLITE_ROW) {
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        wal = mode && sqlite3_stricmp(mode, "wal") == 0;
      }
    }
    if (!wal) Exec("PRAGMA journal_mode=DELETE");
    // EXTRA, not FULL: FULL leaves the deleted journal's name unsynced, so a power loss right
    // after a commit could bring the journal back and roll that commit back on the next open.
    Exec("PRAGMA synchronous=EXTRA");
  }

  // Fields: keep those of an earlier open that still match, so that pointers held by
  // controls stay good.
  bool same = fields.size() == cols.size();
  for (std::size_t i = 0; same && i < cols.size(); ++i) {
    const Field& f = *fields[i];
    same = f.FieldName() == cols[i].name && f.Kind() == cols[i].type.kind &&
           f.Size() == cols[i].type.size &&
           f.Required() == (cols[i].notNull && !cols[i].hasDefault);
  }
  if (!same) {
    recentFields = {};
    fields.clear();
    for (std::size_t i = 0; i < cols.size(); ++i)
      fields.push_back(std::make_unique<Field>(self, static_cast<int>(i), cols[i].name,
                                               cols[i].type.kind, cols[i].type.size,
                                               cols[i].notNull && !cols[i].hasDefault));
  }
  share->AddMember(this);
  state = DataSetState::Browse;
  LoadFirst();
}

void Table::Impl::CloseFile() {
  EndOpenRead();
  ReleaseLock();
  for (auto& [sql, st] : stmts) sqlite3_finalize(st);
  stmts.clear();
  fetchStmts.clear();
  if (db) sqlite3_close_v2(db);
  db = nullptr;
  if (share) share->RemoveMember(this);
  share.reset();  // after the connection: the registry's descriptor may be the last one
  rows.clear();
  spare.clear();
  cur = 0;
  knownCount = knownPos = knownVersion = -1;
  pending.clear();
  modified = appending = false;
  beforeAppend.reset();
  bof = eof = true;
  state = DataSetState::Inactive;
}

void Table::Impl::CompileFilter() {
  fetchStmts.clear();  // their texts hold the old filter
  knownCount = knownPos = knownVersion = -1;
  filterSql.clear();
  filterParams.clear();
  if (!filtered) return;
  if (std::all_of(filter.begin(), filter.end(), [](unsigned char c) { return std::isspace(c); }))
    return;
  std::vector<detail::FilterColumn> fc;
  for (const Column& c : cols) fc.push_back({c.name, c.quoted, c.type.kind});
  try {
    detail::CompiledFilter f = detail::CompileFilter(filter, fc, filterOptions);
    filterSql = "(" + f.sql + ")";
    filterParams = std::move(f.params);
  } catch (const detail::FilterError& e) {
    if (!e.unknownField.empty())
      throw EDatabaseError(Msg("Field '" + e.unknownField + "' not found"));
    throw EDatabaseError(Msg(std::string("Filter expression incorrect: ") + e.what()));
  }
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

// --- Table ----------------------------------------------------------------------------

Table::Table(std::string componentName)
    : d_(std::make_unique<Impl>(*this, std::move(componentName))) {}

Table::~Table() {
  try {
    Close();
  } catch (...) {
    d_->CloseFile();
  }
  for (DataSource* s : d_->sources) s->table_ = nullptr;
  d_->sources.clear();
}

const std::string& Table::Name() const { return d_->name; }
void Table::SetName(std::string name) { d_->name = std::move(name); }

const std::string& Table::DatabaseName() const { return d_->databaseName; }
void Table::SetDatabaseName(std::string directory) {
  if (Active()) throw EDatabaseError(d_->Msg("Cannot perform this operation on an open dataset"));
  d_->databaseName = std::move(directory);
}
const std::string& Table::TableName() const { return d_->tableName; }
void Table::SetTableName(std::string name) {
  if (Active()) throw EDatabaseError(d_->Msg("Cannot perform this operation on an open dataset"));
  d_->tableName = std::move(name);
}

// Changes a filter setting; an open object applies it at once and reads its rows again.
template <class T>
void Table::Impl::ChangeFilterSetting(T& setting, T value) {
  if (state == DataSetState::Inactive) {
    setting = std::move(value);
    return;
  }
  EndOpenRead();
  self.CheckBrowseMode();
  T old = std::move(setting);
  setting = std::move(value);
  try {
    CompileFilter();
  } catch (...) {
    setting = std::move(old);
    CompileFilter();
    throw;
  }
  self.First();
}

const std::string& Table::Filter() const { return d_->filter; }
void Table::SetFilter(std::string expression) {
  d_->ChangeFilterSetting(d_->filter, std::move(expression));
}
bool Table::Filtered() const { return d_->filtered; }
void Table::SetFiltered(bool on) { d_->ChangeFilterSetting(d_->filtered, on); }
unsigned Table::FilterOptions() const { return d_->filterOptions; }
void Table::SetFilterOptions(unsigned options) {
  d_->ChangeFilterSetting(d_->filterOptions, options);
}

void Table::Open() {
  if (Active()) return;
  try {
    d_->OpenFile();
  } catch (...) {
    d_->CloseFile();
    throw;
  }
  d_->Notify([](DataLink& l) { l.ActiveChanged(); });
}

void Table::Close() {
  if (!Active()) return;
  d_->CloseFile();
  d_->Notify([](DataLink& l) { l.ActiveChanged(); });
}

bool Table::Active() const { return d_->state != DataSetState::Inactive; }
void Table::SetActive(bool on) { on ? Open() : Close(); }
std::string Table::FilePath() const { return d_->path; }
DataSetState Table::State() const { return d_->state; }
bool Table::CanModify() const { return Active() && !d_->readOnly; }

int Table::FieldCount() const { return static_cast<int>(d_->fields.size()); }
Field& Table::FieldAt(int index) const { return *d_->fields.at(static_cast<std::size_t>(index)); }

// A loop reads the same few fields by name on every row, spelled the same each time: those
// are tried first, by their spelling.
Field* Table::FindField(std::string_view name) const {
  std::array<Field*, 2>& recent = d_->recentFields;
  std::array<std::string, 2>& names = d_->recentNames;
  for (std::size_t i = 0; i < recent.size(); ++i)
    if (recent[i] && SameSpelling(names[i], name)) return recent[i];
  for (const auto& f : d_->fields) {
    if (SameName(f->FieldName(), name)) {
      recent[1] = recent[0];
      names[1] = std::move(names[0]);
      recent[0] = f.get();
      names[0].assign(name);
      return f.get();
    }
  }
  return nullptr;
}

Field& Table::FieldByName(std::string_view name) const {
  if (Field* f = FindField(name)) return *f;
  throw EDatabaseError(d_->Msg("Field '" + std::string(name) + "' not found"));
}

void Table::CheckBrowseMode() {
  d_->CheckActive();
  if (d_->state != DataSetState::Edit && d_->state != DataSetState::Insert) return;
  d_->UpdateData();
  if (d_->modified)
    Post();
  else
    Cancel();
}

void Table::First() {
  d_->EndOpenRead();
  CheckBrowseMode();
  d_->LoadFirst();
  d_->Notify([](DataLink& l) { l.DataSetChanged(); });
}

void Table::Last() {
  d_->EndOpenRead();
  CheckBrowseMode();
  d_->LoadLast();
  d_->Notify([](DataLink& l) { l.DataSetChanged(); });
}

int Table::MoveBy(int distance) {
  Impl& d = *d_;
  if (distance == 1 && d.stream) {
    // A loop's open read: in browse state, and nothing was written since it began.
    const int moved = d.Step(1);
    if (moved != 0) d.Notify([](DataLink& l) { l.DataSetScrolled(1); });
    return moved;
  }
  // Only Next after Next keeps a loop's read open.
  if (distance != 1) d_->EndOpenRead();
  CheckBrowseMode();
  d_->Sync();
  if (distance == 1 && d_->forwardRun < kStreamAfter) ++d_->forwardRun;
  const int moved = d_->Step(distance);
  if (moved != 0) d_->Notify([moved](DataLink& l) { l.DataSetScrolled(moved); });
  return moved;
}

void Table::Next() { MoveBy(1); }
void Table::Prior() { MoveBy(-1); }
bool Table::Eof() const { return d_->eof; }
bool Table::Bof() const { return d_->bof; }
bool Table::IsEmpty() const { return d_->rows.empty(); }

std::int64_t Table::RecNo() const {
  Impl& d = *d_;
  if (!Active()) return 0;
  d.EndOpenRead();
  if (d.state == DataSetState::Insert && d.appending) return d.RowCount() + 1;
  if (d.rows.empty()) return d.state == DataSetState::Insert ? 1 : 0;
  d.CheckKnown();
  if (d.knownPos < 0) {
    std::vector<Value> p;
    const std::string cond = d.PosCond(d.rows[d.cur], false, p);
    d.knownPos = d.Count(cond, p);
  }
  return d.knownPos + 1;
}

std::int64_t Table::RecordCount() const {
  if (!Active()) return 0;
  d_->EndOpenRead();
  return d_->RowCount();
}

void Table::MoveToRecNo(std::int64_t n) {
  d_->EndOpenRead();
  CheckBrowseMode();
  Impl& d = *d_;
  const std::int64_t count = d.RowCount();
  if (count == 0) {
    d.LoadFirst();
  } else {
    n = std::clamp<std::int64_t>(n, 1, count);
    std::vector<Row> got = d.Fetch({}, {}, false, 1, true, n - 1);
    d.ResetCursor();
    if (got.empty()) {
      d.LoadFirst();
    } else {
      d.rows.push_back(std::move(got.front()));
      d.startKnown = n == 1;
      d.endKnown = n == count;
      d.bof = d.eof = false;
      d.knownPos = n - 1;
    }
  }
  d.Notify([](DataLink& l) { l.DataSetChanged(); });
}

std::int64_t Table::Bookmark() const {
  if (!Active() || d_->rows.empty() || d_->state == DataSetState::Insert) return 0;
  d_->EndOpenRead();  // the row id may still be in the loop's statement
  return d_->rows[d_->cur].rowid;
}

void Table::GotoBookmark(std::int64_t bookmark) {
  d_->EndOpenRead();
  CheckBrowseMode();
  Impl& d = *d_;
  std::vector<Row> got = d.Fetch(d.rid + " = ?", {Value{bookmark}}, false, 1);
  if (got.empty())
    throw EDBEngineError("Record not found: it was deleted or no longer passes the filter.");
  d.ResetCursor();
  d.rows.push_back(std::move(got.front()));
  d.startKnown = d.endKnown = false;
  d.bof = d.eof = false;
  d.Notify([](DataLink& l) { l.DataSetChanged(); });
}

void Table::Edit() {
  Impl& d = *d_;
  d.CheckActive();
  d.EndOpenRead();
  if (d.state == DataSetState::Edit || d.state == DataSetState::Insert) return;
  if (d.rows.empty()) {
    Insert();
    return;
  }
  d.CheckCanModify();
  Row& row = d.rows[d.cur];
  if (!d.share->LockRow(row.rowid)) throw EDBEngineError("Record locked by another user.");
  std::vector<Row> fresh;
  try {
    fresh = d.Fetch(d.rid + " = ?", {Value{row.rowid}}, false, 1, false);
  } catch (...) {
    d.share->UnlockRow(row.rowid);
    throw;
  }
  if (fresh.empty()) {
    d.share->UnlockRow(row.rowid);
    throw EDBEngineError("Record deleted: the row was removed from the table since it was read.");
  }
  d.locked = true;
  d.lockedRow = row.rowid;
  bool changed = false;
  for (std::size_t c = 0; c < row.values.size() && !changed; ++c)
    changed = !(row.unread & Bit(c)) && fresh.front().values[c] != row.values[c];
  row.values = std::move(fresh.front().values);
  row.unread = 0;
  d.pending = row.values;
  d.editBase = row.values;
  d.modified = false;
  d.state = DataSetState::Edit;
  d.Notify([](DataLink& l) { l.EditingChanged(); });
  if (changed) d.Notify([](DataLink& l) { l.DataSetChanged(); });
}

void Table::Insert() {
  d_->EndOpenRead();
  CheckBrowseMode();
  Impl& d = *d_;
  d.CheckCanModify();
  d.Sync();
  d.pending.assign(d.cols.size(), Value{});
  d.modified = false;
  d.appending = false;
  d.state = DataSetState::Insert;
  d.Notify([](DataLink& l) { l.EditingChanged(); });
  d.Notify([](DataLink& l) { l.DataSetChanged(); });
}

void Table::Append() {
  d_->EndOpenRead();
  CheckBrowseMode();
  Impl& d = *d_;
  d.CheckCanModify();
  d.beforeAppend.reset();
  if (!d.rows.empty()) d.beforeAppend = d.rows[d.cur];
  d.LoadLast();
  d.pending.assign(d.cols.size(), Value{});
  d.modified = false;
  d.appending = true;
  d.state = DataSetState::Insert;
  d.Notify([](DataLink& l) { l.EditingChanged(); });
  d.Notify([](DataLink& l) { l.DataSetChanged(); });
}

void Table::Post() {
  Impl& d = *d_;
  d.CheckActive();
  d.EndOpenRead();
  if (d.state != DataSetState::Edit && d.state != DataSetState::Insert)
    throw EDatabaseError(d.Msg("Dataset not in edit or insert mode"));
  d.UpdateData();
  for (const auto& f : d.fields) {
    if (f->Required() && IsNull(d.pending[static_cast<std::size_t>(f->Index())])) {
      Field* field = f.get();
      d.Notify([field](DataLink& l) { l.FocusControl(*field); });
      throw EDatabaseError("Field '" + f->DisplayName() + "' must have a value");
    }
  }
  Row written;
  written.values = d.pending;
  Renumbering renumbered;
  {
    Impl::Transaction txn(d);
    if (d.state == DataSetState::Edit) {
      // A field nobody changed keeps its stored value as it is, storage class included (a
      // BLOB read as text must not come back as TEXT).
      std::vector<std::size_t> changed;
      std::string sql = "UPDATE " + d.tableQ + " SET ";
      for (std::size_t c = 0; c < d.cols.size(); ++c) {
        const bool same = c < d.editBase.size() && d.pending[c] == d.editBase[c];
        sql += (c ? ", " : "") + d.cols[c].quoted + " = " + (same ? d.cols[c].quoted : "?");
        if (!same) changed.push_back(c);
      }
      sql += " WHERE " + d.rid + " = ?";
      sqlite3_stmt* st = d.Prepare(sql);
      StmtGuard g{st};
      int i = 1;
      for (std::size_t c : changed) d.Bind(st, i++, d.pending[c], &d.cols[c]);
      sqlite3_bind_int64(st, i, d.lockedRow);
      if (sqlite3_step(st) != SQLITE_DONE) d.Fail(sqlite3_extended_errcode(d.db));
      if (sqlite3_changes(d.db) == 0)
        throw EDBEngineError(
            "Record deleted: the row was removed from the table since it was read.");
      written.rowid = d.lockedRow;
    } else {
      // A row inserted before the current one of a table without a key takes a row id
      // between its neighbours; otherwise SQLite gives it one after the last.
      bool placed = false;
      std::int64_t newId = 0;
      if (d.keyCols.empty() && !d.rowidAlias && !d.appending && !d.rows.empty()) {
        newId = d.RowidBefore(d.rows[d.cur].rowid, renumbered);
        placed = true;
      }
      std::string names, marks;
      std::vector<std::size_t> used;
      if (placed) {
        names = d.rid;
        marks = "?";
      }
      for (std::size_t c = 0; c < d.cols.size(); ++c) {
        if (IsNull(d.pending[c])) continue;  // an empty field takes the column's default
        names += (names.empty() ? "" : ", ") + d.cols[c].quoted;
        marks += marks.empty() ? "?" : ", ?";
        used.push_back(c);
      }
      const std::string sql =
          names.empty() ? "INSERT INTO " + d.tableQ + " DEFAULT VALUES"
                        : "INSERT INTO " + d.tableQ + " (" + names + ") VALUES (" + marks + ")";
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(d.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        d.Fail(sqlite3_extended_errcode(d.db));
      std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> own(st, sqlite3_finalize);
      int i = 1;
      if (placed) sqlite3_bind_int64(st, i++, newId);
      for (std::size_t c : used) d.Bind(st, i++, d.pending[c], &d.cols[c]);
      if (sqlite3_step(st) != SQLITE_DONE) d.Fail(sqlite3_extended_errcode(d.db));
      written.rowid = placed ? newId : sqlite3_last_insert_rowid(d.db);
    }
    txn.Commit();
  }
  if (renumbered.any)
    d.share->Renumbered([&renumbered](std::int64_t id) { return renumbered.Map(id); });
  d.share->Bump();
  d.ReleaseLock();
  const bool inserted = d.state == DataSetState::Insert;
  const bool filtering = !d.filterSql.empty();
  d.state = DataSetState::Browse;
  d.pending.clear();
  d.modified = d.appending = false;
  d.beforeAppend.reset();
  const int where = d.Reposition(written.rowid, &written);
  // The count follows this object's own write; under a filter the row may have left it.
  if (d.knownCount >= 0) {
    if (inserted && where == 0)
      ++d.knownCount;
    else if (filtering)
      d.knownCount = -1;
  }
  d.Notify([](DataLink& l) { l.EditingChanged(); });
  d.Notify([](DataLink& l) { l.DataSetChanged(); });
}

void Table::Cancel() {
  Impl& d = *d_;
  d.EndOpenRead();
  if (d.state != DataSetState::Edit && d.state != DataSetState::Insert) return;
  const bool wasAppend = d.state == DataSetState::Insert && d.appending;
  d.ReleaseLock();
  d.state = DataSetState::Browse;
  d.pending.clear();
  d.modified = d.appending = false;
  if (wasAppend) {
    std::optional<Row> back = std::move(d.beforeAppend);
    d.beforeAppend.reset();
    if (back)
      d.Reposition(back->rowid, &*back);
    else
      d.LoadFirst();
  }
  d.Notify([](DataLink& l) { l.EditingChanged(); });
  d.Notify([](DataLink& l) { l.DataSetChanged(); });
}

void Table::Delete() {
  Impl& d = *d_;
  d.CheckActive();
  d.EndOpenRead();
  if (d.state == DataSetState::Insert) {
    Cancel();
    return;
  }
  if (d.rows.empty())
    throw EDatabaseError(d.Msg("Cannot perform this operation on an empty dataset"));
  d.CheckCanModify();
  const Row removed = d.rows[d.cur];
  const bool ownLock = d.locked && d.lockedRow == removed.rowid;
  if (!ownLock && !d.share->LockRow(removed.rowid))
    throw EDBEngineError("Record locked by another user.");
  try {
    Impl::Transaction txn(d);
    sqlite3_stmt* st = d.Prepare("DELETE FROM " + d.tableQ + " WHERE " + d.rid + " = ?");
    StmtGuard g{st};
    sqlite3_bind_int64(st, 1, removed.rowid);
    if (sqlite3_step(st) != SQLITE_DONE) d.Fail(sqlite3_extended_errcode(d.db));
    txn.Commit();
  } catch (...) {
    if (!ownLock) d.share->UnlockRow(removed.rowid);
    throw;
  }
  if (!ownLock) d.share->UnlockRow(removed.rowid);
  const bool wasEditing = d.state == DataSetState::Edit;
  d.ReleaseLock();
  d.share->Bump();
  d.state = DataSetState::Browse;
  d.pending.clear();
  d.modified = false;
  const std::int64_t pos = d.knownPos;
  const int where = d.Reposition(0, &removed);
  if (d.knownCount > 0) --d.knownCount;
  if (pos >= 0 && where == 1) d.knownPos = pos;
  if (pos > 0 && where == -1) d.knownPos = pos - 1;
  if (wasEditing) d.Notify([](DataLink& l) { l.EditingChanged(); });
  d.Notify([](DataLink& l) { l.DataSetChanged(); });
}

bool Table::Modified() const { return d_->modified; }

std::vector<RowView> Table::Window(int before, int after) const {
  Impl& d = *d_;
  std::vector<RowView> out;
  if (!Active()) return out;
  d.EndOpenRead();
  before = std::max(before, 0);
  after = std::max(after, 0);
  d.Sync();
  const bool inserting = d.state == DataSetState::Insert;
  RowView pendingView;
  pendingView.values = d.pending;
  pendingView.current = true;
  if (d.rows.empty()) {
    if (inserting) out.push_back(std::move(pendingView));
    return out;
  }
  // Rows needed above and below rows[cur].
  const std::size_t needBefore = inserting && d.appending
                                     ? static_cast<std::size_t>(std::max(before - 1, 0))
                                     : static_cast<std::size_t>(before);
  const std::size_t needAfter =
      inserting ? (d.appending ? 0 : static_cast<std::size_t>(std::max(after - 1, 0)))
                : static_cast<std::size_t>(after);
  while (d.cur < needBefore && d.FetchBackward(static_cast<int>(needBefore - d.cur)) > 0) {
  }
  while (d.rows.size() - d.cur - 1 < needAfter &&
         d.FetchForward(static_cast<int>(needAfter - (d.rows.size() - d.cur - 1))) > 0) {
  }
  for (std::size_t c = 0; c < d.asked.size(); ++c) d.asked[c] = 1;
  auto view = [&](Row& r, bool current) {
    d.Complete(r);
    RowView v;
    v.bookmark = r.rowid;
    v.values = r.values;
    v.current = current;
    return v;
  };
  if (inserting && d.appending) {
    const std::size_t first = d.cur >= needBefore ? d.cur - needBefore : 0;
    for (std::size_t i = first; i <= d.cur; ++i) out.push_back(view(d.rows[i], false));
    out.push_back(std::move(pendingView));
    return out;
  }
  const std::size_t first = d.cur >= needBefore ? d.cur - needBefore : 0;
  for (std::size_t i = first; i < d.cur; ++i) out.push_back(view(d.rows[i], false));
  if (inserting) {
    out.push_back(std::move(pendingView));
    const std::size_t last = std::min(d.rows.size(), d.cur + needAfter + 1);
    if (after > 0)
      for (std::size_t i = d.cur; i < last; ++i) out.push_back(view(d.rows[i], false));
    return out;
  }
  RowView current = view(d.rows[d.cur], true);
  if (d.state == DataSetState::Edit) current.values = d.pending;
  out.push_back(std::move(current));
  const std::size_t last = std::min(d.rows.size(), d.cur + needAfter + 1);
  for (std::size_t i = d.cur + 1; i < last; ++i) out.push_back(view(d.rows[i], false));
  return out;
}

void Table::AttachSource(DataSource* source) {
  if (!source) return;
  if (source->table_ != this) {
    source->SetDataSet(this);
    return;
  }
  if (std::find(d_->sources.begin(), d_->sources.end(), source) == d_->sources.end())
    d_->sources.push_back(source);
}

void Table::DetachSource(DataSource* source) {
  d_->sources.erase(std::remove(d_->sources.begin(), d_->sources.end(), source), d_->sources.end());
  if (source && source->table_ == this) source->SetDataSet(nullptr);
}

}  // namespace db
