// The dataset engine: table objects over SQLite table files. This file is the table
// object's public side (Table::...): its properties, opening and closing, moving, and the
// pending row. The schema, row ids, the row window and the writes of a posted row have files
// of their own (table_*.cpp); how a write is made is told in table_write.cpp.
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
using detail::SameName;
using detail::StmtGuard;

namespace {

// Byte for byte, inline: cheaper than a call to memcmp for the short names looked up per row.
bool SameSpelling(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

// An unnamed component gives the bare message; a component "T" gives "T: " and then the message.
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

// The loop runs until the shared list is empty, so EndOpenRead has to take its object off that
// list even when it throws; otherwise this would never return.
void Table::EndOpenReads() {
  std::vector<Impl*>& open = Impl::OpenStreams();
  while (!open.empty()) {
    // Ending a read cannot fail but where its current row cannot be found again; that row
    // is then lost and the read ends all the same, with nobody here to tell.
    try {
      open.back()->EndOpenRead();
    } catch (const std::exception&) {
    }
  }
}

void Table::Impl::UpdateData() {
  Notify([](DataLink& l) { l.UpdateData(); });
}

// Does nothing when no lock is held, so Post, Cancel and Delete can call it whatever state they
// end. The flag is cleared before the unlock, so a second call cannot unlock the row twice.
void Table::Impl::ReleaseLock() {
  if (!locked) return;
  locked = false;
  if (share) share->UnlockRow(lockedRow);
}

// --- Table ----------------------------------------------------------------------------

Table::Table(std::string componentName)
    : d_(std::make_unique<Impl>(*this, std::move(componentName))) {}

Table::~Table() {
  try {
    Close();
  } catch (...) {
    // Close can throw part way, for instance out of a link that is being notified. A destructor
    // must not let that out, so the file is closed directly and no link is told.
    d_->CloseFile();
  }
  // A source may outlive the table, so its back pointer is cleared here; otherwise it would keep
  // pointing at a destroyed object.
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
  // While closed, the value is only stored; nothing is compiled or checked yet.
  if (state == DataSetState::Inactive) {
    setting = std::move(value);
    return;
  }
  EndOpenRead();
  // The pending row is ended under the old filter. If its post fails, the exception leaves before
  // the setting has been touched.
  self.CheckBrowseMode();
  T old = std::move(setting);
  setting = std::move(value);
  try {
    CompileFilter();
  } catch (...) {
    // The old setting compiled before, so compiling it again brings the compiled condition back in
    // step with the settings before the error goes on. The cursor has not moved at this point.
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
    // Releases whatever a failed OpenFile had already acquired. The links hear nothing, since for
    // them the table never became active.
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
  for (const RecentField& r : recent_)
    if (r.field != nullptr && SameSpelling(r.name, name)) return r.field;
  for (const auto& f : d_->fields) {
    if (SameName(f->FieldName(), name)) {
      // A hit above does not reorder the entries; only a miss pushes the older one out. Two names
      // used in turn therefore both stay cached, while three names in rotation miss each time:
      // after A, B, C the entries are C and B, and A has to be searched for again.
      recent_[1] = std::move(recent_[0]);
      recent_[0].field = f.get();
      recent_[0].name.assign(name);
      return f.get();
    }
  }
  return nullptr;
}

void Table::FieldNotFound(std::string_view name) const {
  throw EDatabaseError(d_->Msg("Field '" + std::string(name) + "' not found"));
}

// Ends a pending row before the cursor moves or a setting changes. An exception from Post passes
// through to the caller, which then does not go on with its move, and the row stays pending.
void Table::CheckBrowseMode() {
  d_->CheckActive();
  if (d_->state != DataSetState::Edit && d_->state != DataSetState::Insert) return;
  // Controls hand over their unsaved input here, which can set `modified`, so this has to come
  // before the test below; in the other order a typed change could be cancelled as if nothing had
  // been entered.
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

// Next with a loop's read open: in browse state, and nothing was written since it began.
int Table::Impl::NextInOpenRead() {
  const int moved = StepInStream();
  if (moved != 0) Notify([](DataLink& l) { l.DataSetScrolled(1); });
  return moved;
}

int Table::MoveBy(int distance) {
  Impl& d = *d_;
  // An open read implies browse state with nothing written since, so the checks and the Sync below
  // are skipped for speed.
  if (distance == 1 && d.stream) return d.NextInOpenRead();
  // Only Next after Next keeps a loop's read open.
  if (distance != 1) d_->EndOpenRead();
  CheckBrowseMode();
  d_->Sync();
  // Counts single forward steps and stops at kStreamAfter, so a long loop cannot overflow the
  // counter.
  if (distance == 1 && d_->forwardRun < kStreamAfter) ++d_->forwardRun;
  const int moved = d_->Step(distance);
  // Links are told the distance really moved, which is shorter than asked near either end, and
  // nothing at all when the cursor stayed.
  if (moved != 0) d_->Notify([moved](DataLink& l) { l.DataSetScrolled(moved); });
  return moved;
}

void Table::Next() {
  if (d_->stream)
    d_->NextInOpenRead();
  else
    MoveBy(1);
}
void Table::Prior() { MoveBy(-1); }
bool Table::Eof() const { return d_->eof; }
bool Table::Bof() const { return d_->bof; }
bool Table::IsEmpty() const { return d_->rows.empty(); }

// A position counted here is cached in knownPos, which is 0-based and negative while unknown; the
// result is 1-based. With three rows before the current one, knownPos is 3 and the result 4. A row
// being inserted in the middle reports the number of the row it stands before.
std::int64_t Table::RecNo() const {
  Impl& d = *d_;
  if (!Active()) return 0;
  d.EndOpenRead();
  // The blank row of an append stands after all stored rows: with 10 rows it is number 11.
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
    // Out of range numbers go to the nearest end: 50 in a table of 20 rows becomes 20, read at
    // offset 19. That row then starts the new window, with endKnown true and knownPos 19.
    n = std::clamp<std::int64_t>(n, 1, count);
    std::vector<Row> got = d.Fetch({}, {}, false, 1, true, n - 1);
    d.ResetCursor();
    // The count and the read are separate steps, so the row may be gone by now if another process
    // deleted rows in between.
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
  // Thrown before ResetCursor, so the cursor keeps its row when the bookmark is not found. A
  // pending row has already been posted or dropped by then.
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
  // The lock comes before the fresh read. Read first, and another process could change the row
  // before it was locked, and the edit would start from stale values.
  if (!d.share->LockRow(row.rowid)) throw EDBEngineError("Record locked by another user.");
  std::vector<Row> fresh;
  try {
    fresh = d.Fetch(d.rid + " = ?", {Value{row.rowid}}, false, 1, false);
  } catch (...) {
    // `locked` is not set yet, so ReleaseLock would do nothing here; until it is set, each failure
    // path has to unlock the row itself.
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
  // Columns marked unread hold no value to compare, so they are left out. The result only decides
  // whether the links are told to show the row again.
  for (std::size_t c = 0; c < row.values.size() && !changed; ++c)
    changed = !(row.unread & Bit(c)) && fresh.front().values[c] != row.values[c];
  row.values = std::move(fresh.front().values);
  row.unread = 0;
  // `pending` becomes the row that Post writes, while editBase and the buffered row start as the
  // same freshly read values.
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
  // One empty value for each column, since Post and Window read `pending` by field index.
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
  // LoadLast moves the cursor away, so the row to return to is copied first. It stays unset when
  // no rows are shown, and Cancel then loads the first row instead.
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
  // Input still held by controls must reach `pending` before the required fields are tested and
  // the row is copied for writing.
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
  // Lives outside the transaction's block because the new row ids are needed after the commit.
  Renumbering renumbered;
  {
    // State, pending values and lock are left alone until the commit has succeeded, so an
    // exception in this block leaves the row pending and the user can correct it and post again.
    Impl::Transaction txn(d);
    written.rowid = d.state == DataSetState::Edit ? d.WriteEdited() : d.WriteInserted(renumbered);
    txn.Commit();
  }
  // Passed on only after the commit, as a rolled back renumbering must not reach buffered rows or
  // locks. It also has to precede Reposition, which works with the new ids.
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
    // Reposition gives 0 when the written row itself is current, so a known count of 10 becomes
    // 11. Under a filter other outcomes, including an edit, make the count unknown (-1), and it is
    // counted again when next needed.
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
  // Only Append moved the cursor to the end. A plain insert left the window and the current row in
  // place, so dropping the pending row is enough there.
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
  // A copy, because Reposition replaces the buffered rows while still needing this row's values to
  // find its former place.
  const Row removed = d.rows[d.cur];
  // A row under Edit is already locked by this object, and ReleaseLock gives that lock up further
  // down. Otherwise the lock is taken for this delete alone and given back on success and on
  // failure.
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
  // Saved first, since Reposition can change knownPos.
  const std::int64_t pos = d.knownPos;
  const int where = d.Reposition(0, &removed);
  if (d.knownCount > 0) --d.knownCount;
  // The following row takes over the number of the deleted one: with knownPos 4 it stays 4. When
  // the last row went, the one before is current, so 9 becomes 8.
  if (pos >= 0 && where == 1) d.knownPos = pos;
  if (pos > 0 && where == -1) d.knownPos = pos - 1;
  if (wasEditing) d.Notify([](DataLink& l) { l.EditingChanged(); });
  d.Notify([](DataLink& l) { l.DataSetChanged(); });
}

bool Table::Modified() const { return d_->modified; }

// May read more rows into the buffer at either end, but the current row stays the same. Negative
// counts are taken as 0, and fewer rows come back where the table ends.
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
  // Each pass asks only for what is still short; a result of 0 means that no more rows lie on that
  // side, which ends the loop.
  while (d.cur < needBefore && d.FetchBackward(static_cast<int>(needBefore - d.cur)) > 0) {
  }
  while (d.rows.size() - d.cur - 1 < needAfter &&
         d.FetchForward(static_cast<int>(needAfter - (d.rows.size() - d.cur - 1))) > 0) {
  }
  // A view carries all columns, while a buffered row may hold some still unread. Complete
  // therefore runs on each row before its values are copied.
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
  // The subtraction is unsigned, so it is made only when enough rows lie above; otherwise the list
  // starts at the first buffered row.
  const std::size_t first = d.cur >= needBefore ? d.cur - needBefore : 0;
  for (std::size_t i = first; i < d.cur; ++i) out.push_back(view(d.rows[i], false));
  if (inserting) {
    out.push_back(std::move(pendingView));
    const std::size_t last = std::min(d.rows.size(), d.cur + needAfter + 1);
    // With `after` at 0, needAfter is 0 as well and `last` is cur + 1, so without this test
    // rows[cur] would still be listed below the blank row.
    if (after > 0)
      for (std::size_t i = d.cur; i < last; ++i) out.push_back(view(d.rows[i], false));
    return out;
  }
  RowView current = view(d.rows[d.cur], true);
  // The row being edited shows its pending values but keeps the bookmark of the stored row.
  if (d.state == DataSetState::Edit) current.values = d.pending;
  out.push_back(std::move(current));
  const std::size_t last = std::min(d.rows.size(), d.cur + needAfter + 1);
  for (std::size_t i = d.cur + 1; i < last; ++i) out.push_back(view(d.rows[i], false));
  return out;
}

void Table::AttachSource(DataSource* source) {
  if (!source) return;
  // A source still set to another table goes through SetDataSet; only one already pointing here is
  // listed, and at most once, so that it is not notified twice.
  if (source->table_ != this) {
    source->SetDataSet(this);
    return;
  }
  if (std::find(d_->sources.begin(), d_->sources.end(), source) == d_->sources.end())
    d_->sources.push_back(source);
}

void Table::DetachSource(DataSource* source) {
  // Taken off the list before SetDataSet runs, so the source no longer counts as attached while it
  // changes over. A source that is not listed is simply not found.
  d_->sources.erase(std::remove(d_->sources.begin(), d_->sources.end(), source), d_->sources.end());
  if (source && source->table_ == this) source->SetDataSet(nullptr);
}

}  // namespace db
