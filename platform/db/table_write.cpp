// Writing the pending row: the UPDATE of an edited row, the INSERT of a new one.
//
// Each Post and Delete is one IMMEDIATE transaction with synchronous=EXTRA; the file uses a
// rollback journal (journal_mode=DELETE) unless it is in WAL mode, which it keeps. Values are
// bound; identifiers are quoted.
#include <sqlite3.h>

#include <memory>

#include "platform/db/datasource.h"
#include "platform/db/errors.h"
#include "platform/db/tablehelpers.h"
#include "platform/db/tableimpl.h"

namespace db {

using detail::StmtGuard;

// Stores the edited row's changed fields; returns its row id.
std::int64_t Table::Impl::WriteEdited() {
  // A field nobody changed keeps its stored value as it is, storage class included (a
  // BLOB read as text must not come back as TEXT).
  std::vector<std::size_t> changed;
  std::string sql = "UPDATE " + tableQ + " SET ";
  for (std::size_t c = 0; c < cols.size(); ++c) {
    const bool same = c < editBase.size() && pending[c] == editBase[c];
    sql += (c ? ", " : "") + cols[c].quoted + " = " + (same ? cols[c].quoted : "?");
    if (!same) changed.push_back(c);
  }
  sql += " WHERE " + rid + " = ?";
  sqlite3_stmt* st = Prepare(sql);
  StmtGuard g{st};
  int i = 1;
  for (std::size_t c : changed) Bind(st, i++, pending[c], &cols[c]);
  sqlite3_bind_int64(st, i, lockedRow);
  if (sqlite3_step(st) != SQLITE_DONE) Fail(sqlite3_extended_errcode(db));
  if (sqlite3_changes(db) == 0)
    throw EDBEngineError("Record deleted: the row was removed from the table since it was read.");
  return lockedRow;
}

// Stores the new row; returns its row id. `renumbered` says how other rows moved to make
// room for it.
std::int64_t Table::Impl::WriteInserted(Renumbering& renumbered) {
  // A row inserted before the current one of a table without a key takes a row id
  // between its neighbours; otherwise SQLite gives it one after the last.
  bool placed = false;
  std::int64_t newId = 0;
  if (keyCols.empty() && !rowidAlias && !appending && !rows.empty()) {
    newId = RowidBefore(rows[cur].rowid, renumbered);
    placed = true;
  }
  std::string names, marks;
  std::vector<std::size_t> used;
  if (placed) {
    names = rid;
    marks = "?";
  }
  for (std::size_t c = 0; c < cols.size(); ++c) {
    if (IsNull(pending[c])) continue;  // an empty field takes the column's default
    names += (names.empty() ? "" : ", ") + cols[c].quoted;
    marks += marks.empty() ? "?" : ", ?";
    used.push_back(c);
  }
  const std::string sql = names.empty()
                              ? "INSERT INTO " + tableQ + " DEFAULT VALUES"
                              : "INSERT INTO " + tableQ + " (" + names + ") VALUES (" + marks + ")";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    Fail(sqlite3_extended_errcode(db));
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> own(st, sqlite3_finalize);
  int i = 1;
  if (placed) sqlite3_bind_int64(st, i++, newId);
  for (std::size_t c : used) Bind(st, i++, pending[c], &cols[c]);
  if (sqlite3_step(st) != SQLITE_DONE) Fail(sqlite3_extended_errcode(db));
  return placed ? newId : sqlite3_last_insert_rowid(db);
}

}  // namespace db
