// Row ids for rows inserted in the middle of a table without a key, and the renumbering that
// makes room for them.
//
// A row inserted in the middle of a table without a key needs a row id between its
// neighbours. It takes one close below the row it is inserted before (at most 2^12 below),
// leaving room on both sides. When the neighbours have no room between them, the up to 2 x
// 1024 rows around the place are spaced evenly over the ids they span, if those leave room;
// otherwise (a densely numbered table, as SQLite makes them) the smaller side of the table
// is spread once by a stride of 2^20, which leaves room at every place on that side. Both
// happen in the insert's transaction, are refused while another process holds a row lock on
// the file, and carry this process's locks and buffered rows along.
#include <sqlite3.h>

#include <algorithm>
#include <climits>

#include "platform/db/datasource.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"
#include "platform/db/tablehelpers.h"
#include "platform/db/tableimpl.h"

namespace db {

using detail::FileShare;
using detail::StmtGuard;

namespace {

constexpr std::int64_t kInsertStep = std::int64_t{1} << 12;  // the most a new row takes of its room
constexpr std::int64_t kSpreadStride = std::int64_t{1} << 20;  // room per row after spreading
constexpr int kRelabelRows = 1024;                             // rows each side spaced anew

// Row id arithmetic near the ends of the 64-bit range.
__extension__ typedef __int128 Wide;

}  // namespace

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

namespace {

// A row id between `lo` and `hi`, close below `hi`, leaving room on both sides.
std::int64_t Between(std::int64_t lo, std::int64_t hi) {
  const Wide gap = static_cast<Wide>(hi) - lo - 1;
  return hi - static_cast<std::int64_t>(std::clamp<Wide>(gap / 2, 1, kInsertStep));
}

}  // namespace

// One whole number read by `sql`, given `arg` when it takes one.
std::int64_t Table::Impl::RowidScalar(const std::string& sql, std::int64_t arg, bool& isNull) {
  sqlite3_stmt* st = Prepare(sql);
  StmtGuard g{st};
  if (sqlite3_bind_parameter_count(st) > 0) sqlite3_bind_int64(st, 1, arg);
  if (sqlite3_step(st) != SQLITE_ROW) Fail(sqlite3_extended_errcode(db));
  isNull = sqlite3_column_type(st, 0) == SQLITE_NULL;
  return sqlite3_column_int64(st, 0);
}

// A row id for a new row just before the stored row `r`, in file order (the filter does not
// matter here: hidden rows hold their places too). Runs inside the write transaction. When
// `r` and the row before it have no room between them, rows are renumbered (see the top of
// this file) and `out` says how, for after the commit.
std::int64_t Table::Impl::RowidBefore(std::int64_t r, Renumbering& out) {
  bool none = false;
  const std::int64_t prev =
      RowidScalar("SELECT max(" + rid + ") FROM " + tableQ + " WHERE " + rid + " < ?", r, none);
  if (none && r > INT64_MIN + kInsertStep) return r - kInsertStep;
  if (!none && static_cast<Wide>(r) - prev >= 2) return Between(prev, r);

  if (share->OthersHoldRowLocks())
    throw EDBEngineError(
        "Table is busy: another user is editing it. Try again when that row is saved.");

  // Renumbering moves rows through ids above the highest, so they never collide.
  bool isNull = false;
  const std::int64_t maxId = RowidScalar("SELECT max(" + rid + ") FROM " + tableQ, 0, isNull);
  const std::int64_t minId = RowidScalar("SELECT min(" + rid + ") FROM " + tableQ, 0, isNull);
  if (const std::optional<std::int64_t> id = SpreadNeighbourhood(r, maxId, out)) return *id;
  return SpreadSide(r, prev, none, minId, maxId, out);
}

// 1. Spreads the neighbourhood of `r` evenly over the ids it already spans, when they leave
// room; returns the new row's id, or nothing when they do not.
std::optional<std::int64_t> Table::Impl::SpreadNeighbourhood(std::int64_t r, std::int64_t maxId,
                                                             Renumbering& out) {
  sqlite3_stmt* move = Prepare("UPDATE " + tableQ + " SET " + rid + " = ? WHERE " + rid + " = ?");
  auto moveRow = [&](std::int64_t from, std::int64_t to) {
    StmtGuard g{move};
    sqlite3_bind_int64(move, 1, to);
    sqlite3_bind_int64(move, 2, from);
    if (sqlite3_step(move) != SQLITE_DONE) Fail(sqlite3_extended_errcode(db));
  };
  if (static_cast<Wide>(maxId) + 2 * kRelabelRows + 2 >= INT64_MAX) return std::nullopt;
  std::size_t at = 0;  // the new row goes before ids[at]
  const std::vector<std::int64_t> ids = NeighbourIds(r, at);
  if (ids.size() < 3 || at == 0) return std::nullopt;
  // The first and last rows of the window stay; the rest and the new row are spaced
  // evenly between them.
  const Wide span = static_cast<Wide>(ids.back()) - ids.front();
  const Wide slots = static_cast<Wide>(ids.size());  // gaps between ids.size() + 1 places
  if (span / slots < 4) return std::nullopt;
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

// The ids of up to kRelabelRows rows before `r` and as many from `r` on, in order; `at` is
// where `r` is among them.
std::vector<std::int64_t> Table::Impl::NeighbourIds(std::int64_t r, std::size_t& at) {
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
  at = ids.size();
  collect(
      "SELECT " + rid + " FROM " + tableQ + " WHERE " + rid + " >= ? ORDER BY " + rid + " LIMIT ?",
      r);
  return ids;
}

// 2. The neighbourhood is dense: spreads the smaller side of the table once, by a stride
// that leaves room at every place on it; returns the new row's id.
std::int64_t Table::Impl::SpreadSide(std::int64_t r, std::int64_t prev, bool none,
                                     std::int64_t minId, std::int64_t maxId, Renumbering& out) {
  bool n1 = false;
  const std::int64_t above =
      RowidScalar("SELECT count(*) FROM " + tableQ + " WHERE " + rid + " >= ?", r, n1);
  const std::int64_t below =
      none ? 0 : RowidScalar("SELECT count(*) FROM " + tableQ + " WHERE " + rid + " < ?", r, n1);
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
  return Between(newPrev, newR);
}

}  // namespace db
