// The table object's schema and connection: finding the table file (its name without regard
// to case, ".DB" added), declared types read as field kinds, columns and keys, opening and
// closing the SQLite file, statements and their values, and the filter's compilation.
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <filesystem>
#include <system_error>

#include "platform/db/datasource.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"
#include "platform/db/filter.h"
#include "platform/db/tablehelpers.h"
#include "platform/db/tableimpl.h"

namespace db {

namespace fs = std::filesystem;
using detail::Bit;
using detail::FileShare;
using detail::SameName;
using detail::StmtGuard;

namespace {

constexpr int kBusyTimeoutMs = 500;

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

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

// --- Statements -----------------------------------------------------------------------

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

// The table file's path, found from the table name, and whether this process may write it.
void Table::Impl::LocateFile() {
  if (tableName.empty()) throw EDatabaseError(Msg("Missing TableName property"));
  const fs::path file = FindTableFile(databaseName, tableName);
  std::error_code ec;
  path = fs::absolute(file, ec).lexically_normal().string();
  if (ec) path = file.string();
  const std::string shortName = ShortName();
  if (!fs::is_regular_file(path, ec)) throw EDBEngineError(shortName + " is not a table file.");
  const std::string dir = fs::path(path).parent_path().string();
  // The rollback journal is made beside the file, so the directory must be writable too.
  readOnly = ::access(path.c_str(), R_OK | W_OK) != 0 || ::access(dir.c_str(), W_OK | X_OK) != 0;
  if (::access(path.c_str(), R_OK) != 0)
    throw EDBEngineError("Cannot read table file " + path + ".");
}

std::string Table::Impl::ShortName() const { return fs::path(path).filename().string(); }

void Table::Impl::Connect() {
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
}

// The name of the file's one table (SQLite's own tables aside); a file of none or more is
// refused.
std::string Table::Impl::ReadTableName(const std::string& shortName) {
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
  return table;
}

// The table's columns; returns the primary key's columns as (position in key, column).
std::vector<std::pair<int, int>> Table::Impl::ReadColumns(const std::string& table,
                                                          const std::string& shortName) {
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
  return pk;
}

void Table::Impl::ChooseRowidName(const std::string& shortName) {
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
}

// The key, the order and the statement text that every read starts from.
void Table::Impl::SetOrder(std::vector<std::pair<int, int>> pk) {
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
}

void Table::Impl::SetJournal() {
  if (readOnly) return;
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

void Table::Impl::KeepOrMakeFields() {
  // Keep the fields of an earlier open that still match, so that pointers held by
  // controls stay good.
  bool same = fields.size() == cols.size();
  for (std::size_t i = 0; same && i < cols.size(); ++i) {
    const Field& f = *fields[i];
    same = f.FieldName() == cols[i].name && f.Kind() == cols[i].type.kind &&
           f.Size() == cols[i].type.size &&
           f.Required() == (cols[i].notNull && !cols[i].hasDefault);
  }
  if (!same) {
    self.recent_ = {};
    fields.clear();
    for (std::size_t i = 0; i < cols.size(); ++i)
      fields.push_back(std::make_unique<Field>(self, static_cast<int>(i), cols[i].name,
                                               cols[i].type.kind, cols[i].type.size,
                                               cols[i].notNull && !cols[i].hasDefault));
  }
}

void Table::Impl::OpenFile() {
  LocateFile();
  Connect();
  // Nothing is written before the file holds exactly one table.
  const std::string shortName = ShortName();
  const std::string table = ReadTableName(shortName);
  tableQ = detail::QuoteIdentifier(table);
  std::vector<std::pair<int, int>> pk = ReadColumns(table, shortName);
  ChooseRowidName(shortName);
  SetOrder(std::move(pk));
  CompileFilter();
  SetJournal();
  KeepOrMakeFields();
  share->AddMember(this);
  state = DataSetState::Browse;
  LoadFirst();
}

void Table::Impl::CloseFile() {
  try {
    EndOpenRead();
  } catch (const std::exception&) {
    // The read has ended; only its current row was lost, and the rows go now anyway.
  }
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

}  // namespace db
