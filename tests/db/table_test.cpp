// The table object: opening, the cursor, editing, posting, two objects over one file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include "platform/core/exceptions.h"
#include "platform/db/errors.h"
#include "tests/db/dbtest.h"

namespace {

using db::DataSetState;
using dbtest::Rows;
using dbtest::Sql;

// Runs the callable and turns its outcome into text, so one EXPECT_EQ checks both the exception
// class and its message. A class derived from E also counts as E. Another std::exception comes
// back with a prefix, so the comparison fails and still shows what was thrown.
template <class E, class F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("wrong class: ") + e.what();
  }
  // Returning a text here makes a call that should have thrown fail the comparison, since the
  // expected messages differ from it.
  return "no error";
}

// Each test runs on its own fixture, so it gets a fresh directory with a fresh four-row expenses
// file. In file order the rows are Rent 850, Electricity 74.32, Water 42.15 and Phone 65, with
// Rent and Water paid. Most expected names, counts and sums below rest on these rows.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { Sql(File(), dbtest::ExpensesSql()); }
  std::string File() const { return dir.File("expenses.DB"); }
  // An empty filter leaves the table unfiltered.
  std::unique_ptr<db::Table> Open(const std::string& tableName = "expenses",
                                  const std::string& filter = "") {
    auto t = std::make_unique<db::Table>("Table1");
    t->SetDatabaseName(dir.Path().string());
    t->SetTableName(tableName);
    if (!filter.empty()) {
      // The filter is in place before Open, so the first row the table stands on already meets it.
      t->SetFilter(filter);
      t->SetFiltered(true);
    }
    t->Open();
    return t;
  }
  // Reads the file by plain SQL and not through a table object, so it shows what was really
  // written. Row id order is the order the tests expect for a table without a key.
  std::vector<std::string> Items() {
    return Rows(File(), "SELECT Item FROM expenses ORDER BY rowid");
  }
  static std::string Item(db::Table& t) { return t.FieldByName("item").AsString(); }
  // Moves the table's own cursor and leaves it on the last row with Eof set. Next on the last row
  // stays there and only raises Eof, so the last item is collected once. An empty table gives an
  // empty list.
  static std::vector<std::string> Walk(db::Table& t) {
    std::vector<std::string> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(Item(t));
    return out;
  }

  dbtest::TempDir dir;
};

TEST_F(TableTest, OpensByNameWithoutCaseAndDbExtension) {
  for (const char* name : {"expenses", "EXPENSES", "expenses.DB", "Expenses.db"}) {
    auto t = Open(name);
    EXPECT_TRUE(t->Active()) << name;
    // All four spellings must lead to one normalised absolute path, whatever the case or extension
    // of the name that was set.
    EXPECT_EQ(t->FilePath(), std::filesystem::absolute(File()).lexically_normal().string());
    EXPECT_EQ(Item(*t), "Rent");
    EXPECT_EQ(t->State(), DataSetState::Browse);
  }
}

TEST_F(TableTest, MissingFileIsAnEngineErrorAndNoFileIsMade) {
  db::Table t("Table1");
  t.SetDatabaseName(dir.Path().string());
  t.SetTableName("income.db");
  const std::string wanted = (dir.Path() / "income.db").string();
  EXPECT_EQ(ErrorOf<db::EDBEngineError>([&] { t.Open(); }), "Table file not found: " + wanted);
  EXPECT_FALSE(t.Active());
  // SQLite's plain open creates a file that does not exist, so a failed Open must also be shown to
  // have left nothing behind.
  EXPECT_FALSE(std::filesystem::exists(wanted));
}

TEST_F(TableTest, FieldsAndKindsFromDeclaredTypes) {
  // One column for each declared type of interest, including one with no type at all. The table
  // inside is called k while the file is kinds.db, so the table is found without its name matching
  // the file's.
  Sql(dir.File("kinds.db"),
      R"(CREATE TABLE k (a ALPHA(30), b CURRENCY, c LOGICAL, d DATE, e SMALLINT,
      f INTEGER NOT NULL, g REAL, h varchar(12), i TEXT, j boolean, k Money, l NUMERIC(10,2), m,
      n NOT NULL DEFAULT 'x', o DOUBLE PRECISION, p LONG))");
  auto t = Open("kinds.db");
  using K = db::FieldKind;
  // Name, kind, size and required flag in column order. A size is expected just for the text types
  // that declare a length, so NUMERIC(10,2) gives Float with 0. Both f and n are NOT NULL, but n
  // has a default to fall back on and so is not required.
  const std::vector<std::tuple<const char*, K, int, bool>> want = {
      {"a", K::Text, 30, false},   {"b", K::Money, 0, false},   {"c", K::Logical, 0, false},
      {"d", K::Date, 0, false},    {"e", K::Integer, 0, false}, {"f", K::Integer, 0, true},
      {"g", K::Float, 0, false},   {"h", K::Text, 12, false},   {"i", K::Text, 0, false},
      {"j", K::Logical, 0, false}, {"k", K::Money, 0, false},   {"l", K::Float, 0, false},
      {"m", K::Text, 0, false},    {"n", K::Text, 0, false},    {"o", K::Float, 0, false},
      {"p", K::Integer, 0, false}};
  // A fatal check, because the loop below indexes fields by the length of the expected list.
  ASSERT_EQ(t->FieldCount(), static_cast<int>(want.size()));
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& [name, kind, size, required] = want[i];
    db::Field& f = t->FieldAt(static_cast<int>(i));
    EXPECT_EQ(f.FieldName(), name);
    EXPECT_EQ(f.Kind(), kind) << name;
    EXPECT_EQ(f.Size(), size) << name;
    EXPECT_EQ(f.Required(), required) << name;
    EXPECT_EQ(f.Index(), static_cast<int>(i));
  }
}

TEST_F(TableTest, FieldByNameIgnoresCaseAndNamesTheComponentWhenMissing) {
  auto t = Open();
  // Compares addresses: both spellings must give the very same Field object, not two equal ones.
  EXPECT_EQ(&t->FieldByName("AMOUNT"), &t->FieldByName("Amount"));
  // FindField reports a missing name with null, while FieldByName throws and puts the component's
  // name in front.
  EXPECT_EQ(t->FindField("nope"), nullptr);
  EXPECT_EQ(ErrorOf<db::EDatabaseError>([&] { t->FieldByName("paidx"); }),
            "Table1: Field 'paidx' not found");
}

TEST_F(TableTest, CursorMovesAndEndFlags) {
  auto t = Open();
  // Standing on the first row after Open does not set Bof. The flags tell that a move ran into an
  // end, not that the cursor is on an end row.
  EXPECT_FALSE(t->Eof());
  EXPECT_FALSE(t->Bof());
  t->Prior();  // on the first row: stays, Bof
  EXPECT_TRUE(t->Bof());
  EXPECT_EQ(Item(*t), "Rent");
  t->Next();
  EXPECT_FALSE(t->Bof());
  EXPECT_EQ(Item(*t), "Electricity");
  t->Last();
  EXPECT_EQ(Item(*t), "Phone");
  EXPECT_FALSE(t->Eof());
  t->Next();  // on the last row: stays, Eof
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(Item(*t), "Phone");
  t->Prior();
  EXPECT_FALSE(t->Eof());
  EXPECT_EQ(Item(*t), "Water");
  // MoveBy returns the rows really moved, with their sign. From Water, row 3, just two rows lie
  // above, so -10 gives -2 and sets Bof.
  EXPECT_EQ(t->MoveBy(-10), -2);
  EXPECT_TRUE(t->Bof());
  EXPECT_EQ(t->MoveBy(2), 2);
  EXPECT_EQ(t->RecNo(), 3);
  EXPECT_EQ(t->RecordCount(), 4);
  // A number past the end is cut to the last row, here 4.
  t->MoveToRecNo(99);
  EXPECT_EQ(Item(*t), "Phone");
  const auto mark = t->Bookmark();
  t->First();
  t->GotoBookmark(mark);
  EXPECT_EQ(Item(*t), "Phone");
  EXPECT_EQ(Walk(*t), (std::vector<std::string>{"Rent", "Electricity", "Water", "Phone"}));
}

// With no rows both end flags are set at once, fields read as empty text or zero, moves do nothing
// and the record number is 0. Delete is the call that complains.
TEST_F(TableTest, EmptyTableReadsEmptyFields) {
  Sql(File(), "DELETE FROM expenses");
  auto t = Open();
  EXPECT_TRUE(t->IsEmpty());
  EXPECT_TRUE(t->Eof());
  EXPECT_TRUE(t->Bof());
  EXPECT_EQ(t->FieldByName("paid").AsString(), "");
  EXPECT_EQ(t->FieldByName("amount").AsFloat(), 0.0);
  EXPECT_EQ(t->FieldByName("amount").AsCurrency(), 0);
  t->Next();
  t->Last();
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->RecNo(), 0);
  EXPECT_TRUE(t->Window(5, 5).empty());
  EXPECT_EQ(ErrorOf<db::EDatabaseError>([&] { t->Delete(); }),
            "Table1: Cannot perform this operation on an empty dataset");
}

TEST_F(TableTest, LongTableLoopsBothWaysAcrossTheWindow) {
  std::string sql = "BEGIN;";
  // Numbering starts at 5 because four rows exist already, so r5 is row 5 and r5000 is row 5000.
  // One transaction around the inserts avoids a commit for each row.
  for (int i = 5; i <= 10000; ++i)
    sql += "INSERT INTO expenses VALUES ('r" + std::to_string(i) + "', " + std::to_string(i) +
           ", 0, NULL);";
  Sql(File(), sql + "COMMIT;");
  auto t = Open();
  int n = 0;
  double sum = 0;
  for (t->First(); !t->Eof(); t->Next()) {
    ++n;
    sum += t->FieldByName("amount").AsFloat();
  }
  EXPECT_EQ(n, 10000 - 4 + 4);
  // The added amounts are 5 to 10000, which is the sum of 1 to 10000 less 1+2+3+4 = 10. The four
  // original amounts come on top.
  EXPECT_DOUBLE_EQ(sum, 850.00 + 74.32 + 42.15 + 65.00 + (10000.0 * 10001 / 2 - 10));
  EXPECT_EQ(Item(*t), "r10000");
  int back = 0;
  // Counts the same number as the forward loop: 9999 moves that change the row, and a last Prior
  // that stays on Rent and sets Bof.
  for (t->Last(); !t->Bof(); t->Prior()) ++back;
  EXPECT_EQ(back, n);
  EXPECT_EQ(Item(*t), "Rent");
  t->MoveToRecNo(5000);
  EXPECT_EQ(t->RecNo(), 5000);
  EXPECT_EQ(Item(*t), "r5000");
}

// Both Post and a field write need an Edit or Insert first. Without one they throw the same
// message.
TEST_F(TableTest, PostInBrowseAndWritesInBrowseAreRefused) {
  auto t = Open();
  EXPECT_EQ(ErrorOf<db::EDatabaseError>([&] { t->Post(); }),
            "Table1: Dataset not in edit or insert mode");
  EXPECT_EQ(ErrorOf<db::EDatabaseError>([&] { t->FieldByName("Item").SetAsString("x"); }),
            "Table1: Dataset not in edit or insert mode");
}

TEST_F(TableTest, EditPostWritesTheRowAndItStaysCurrent) {
  auto t = Open();
  t->Next();
  t->Edit();
  EXPECT_EQ(t->State(), DataSetState::Edit);
  // Edit alone does not count as a change. Modified turns true with the first field write, and
  // moves use that difference to decide between posting and dropping.
  EXPECT_FALSE(t->Modified());
  t->FieldByName("Amount").SetAsString("80.5");
  EXPECT_TRUE(t->Modified());
  // A second Edit must not read the row again, or the pending 80.5 would be lost.
  t->Edit();  // nothing while editing
  EXPECT_EQ(t->FieldByName("Amount").AsFloat(), 80.5);
  t->Post();
  EXPECT_EQ(t->State(), DataSetState::Browse);
  EXPECT_EQ(Item(*t), "Electricity");
  EXPECT_EQ(Rows(File(), "SELECT Amount FROM expenses WHERE Item='Electricity'"),
            std::vector<std::string>{"80.5"});
}

// Two table objects over one file each keep their own copy of the current row. Edit replaces that
// copy with what the file holds now.
TEST_F(TableTest, EditReadsTheRowAfreshAndPostWritesUnchangedRows) {
  auto a = Open();
  auto b = Open();
  a->Edit();
  a->FieldByName("Amount").SetAsFloat(900);
  a->Post();
  EXPECT_EQ(b->FieldByName("Amount").AsFloat(), 850);  // the row b last read
  b->Edit();
  EXPECT_EQ(b->FieldByName("Amount").AsFloat(), 900);  // read afresh
  // Nothing was changed through b, so the file must still hold 900. Had b kept its old copy and
  // written it, the amount would be back at 850.
  b->Post();
  EXPECT_EQ(Rows(File(), "SELECT Amount FROM expenses WHERE Item='Rent'"),
            std::vector<std::string>{"900"});
}

TEST_F(TableTest, EditOfARowDeletedMeanwhileIsAClearError) {
  auto a = Open();
  // The row goes away behind the table's back, while a still holds it as its current row.
  Sql(File(), "DELETE FROM expenses WHERE Item='Rent'");
  EXPECT_EQ(ErrorOf<db::EDBEngineError>([&] { a->Edit(); }),
            "Record deleted: the row was removed from the table since it was read.");
  // The failed Edit must not leave the table half in edit mode.
  EXPECT_EQ(a->State(), DataSetState::Browse);
}

TEST_F(TableTest, EditOnAnEmptyTableInserts) {
  Sql(File(), "DELETE FROM expenses");
  auto t = Open();
  // There is no row to edit, so Edit turns into an insert.
  t->Edit();
  EXPECT_EQ(t->State(), DataSetState::Insert);
  t->Post();  // a blank row
  // Fields that were never set are stored as NULL, not as empty text or zero. Posting an untouched
  // new row by an explicit Post does write it, unlike leaving it by a move.
  EXPECT_EQ(Rows(File(), "SELECT Item, Amount, Paid FROM expenses"),
            std::vector<std::string>{"NULL|NULL|NULL"});
  EXPECT_FALSE(t->IsEmpty());
}

TEST_F(TableTest, InsertPlacesTheRowAtTheCursorAndCancelGoesBack) {
  auto t = Open();
  t->Next();
  t->Next();  // Water
  // The new row opens above the current one, so Gas lands between Electricity and Water.
  t->Insert();
  EXPECT_EQ(t->State(), DataSetState::Insert);
  EXPECT_EQ(Item(*t), "");
  t->FieldByName("Item").SetAsString("Gas");
  t->Post();
  EXPECT_EQ(Item(*t), "Gas");
  EXPECT_EQ(Items(), (std::vector<std::string>{"Rent", "Electricity", "Gas", "Water", "Phone"}));
  EXPECT_EQ(Walk(*t), Items());
  t->First();
  t->Next();
  t->Insert();
  // Cancel returns to the row that was current when Insert was called.
  t->Cancel();
  EXPECT_EQ(Item(*t), "Electricity");
  t->Insert();
  // In insert mode Delete acts on the pending row. Electricity, the row under it, must survive.
  t->Delete();  // drops the new row only
  EXPECT_EQ(Item(*t), "Electricity");
  EXPECT_EQ(Items().size(), 5u);
}

TEST_F(TableTest, ManyInsertsAtOnePlaceKeepTheirOrder) {
  // Rows 1..4 have no room between them: the first insert renumbers, later ones fit.
  auto t = Open();
  t->Next();  // Electricity
  // Each new row becomes current after its Post, so the next one goes above it. The file therefore
  // holds them in reverse: n39 first, n0 last.
  for (int i = 0; i < 40; ++i) {
    t->Insert();
    t->FieldByName("Item").SetAsString(std::string("n").append(std::to_string(i)));
    t->Post();  // stays current: the next insert goes above it
  }
  std::vector<std::string> want = {"Rent"};
  for (int i = 39; i >= 0; --i) want.push_back(std::string("n").append(std::to_string(i)));
  want.insert(want.end(), {"Electricity", "Water", "Phone"});
  EXPECT_EQ(Items(), want);
  EXPECT_EQ(Walk(*t), want);
  // Inserting right after a new row, before the next one, also fits (halving the room).
  t->First();
  t->Next();
  t->Next();  // n38
  // The first insert goes above n38, and Next then steps from the new row back to n38. So m0, m1
  // and so on line up between n39 and n38, each squeezed between the row before it and n38.
  for (int i = 0; i < 30; ++i) {
    t->Insert();
    t->FieldByName("Item").SetAsString(std::string("m").append(std::to_string(i)));
    t->Post();
    t->Next();
  }
  auto items = Items();
  EXPECT_EQ(items.size(), want.size() + 30);
  // New row ids are written into existing rows here, so SQLite is asked to confirm that the file's
  // structure is still sound.
  EXPECT_EQ(Rows(File(), "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

// Inserts and deletes at random places, against a list that does the same: the file's
// order and the cursor's walk must always match it. Long runs at one place exhaust the room
// there and make the engine space rows anew, both locally and by spreading a side.
TEST_F(TableTest, InsertOrderMatchesAListModelThroughRenumbering) {
  auto t = Open();
  auto other = Open();  // buffered rows and a lock of another object must follow renumbering
  std::vector<std::string> model = Items();
  // A fixed seed makes the same run come out each time with one standard library, so a failure can
  // be repeated.
  std::mt19937 rng(42);
  int next = 0;
  // Inserts above the row at a zero-based place, in the table and in the list alike. Record
  // numbers start at 1, so place 2 is record 3. The place must be below the list's size:
  // MoveToRecNo stops at the last row, and the table would insert above that row while the list
  // grew at its end.
  auto insertAt = [&](std::size_t pos) {
    t->MoveToRecNo(static_cast<std::int64_t>(pos) + 1);
    t->Insert();
    // The running number keeps the names unique, which lets the test recognise the row under edit
    // by its name alone.
    const std::string name = std::string("x").append(std::to_string(next++));
    t->FieldByName("Item").SetAsString(name);
    t->Post();
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(pos), name);
  };
  for (int i = 0; i < 300; ++i) insertAt(2);  // same place, above the last new row
  // The place creeps forward through the new rows: sizes 304 and 305 both give 153, and 306 gives
  // 154. So each insert lands among the rows just added, where the gap keeps shrinking.
  for (int i = 0; i < 40; ++i) insertAt(model.size() / 2 + 1);  // between a new row and the next
  other->MoveToRecNo(100);
  // This edit stays pending through the next 400 changes, so the row it belongs to may get new row
  // ids many times before the Post below.
  other->Edit();
  other->FieldByName("Amount").SetAsFloat(7);
  const std::string edited = other->FieldByName("Item").AsString();
  for (int i = 0; i < 400; ++i) {
    const std::size_t pos = std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng);
    // About one step in five deletes. The row under edit is spared, because its later Post would
    // otherwise have no row to write, and the size check keeps the list from running empty.
    if (rng() % 5 == 0 && model.size() > 10 && model[pos] != edited) {
      t->MoveToRecNo(static_cast<std::int64_t>(pos) + 1);
      t->Delete();
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(pos));
    } else {
      insertAt(pos);
    }
  }
  // The amount must reach the row with the remembered name, wherever that row has been moved
  // meanwhile.
  other->Post();
  EXPECT_EQ(other->FieldByName("Item").AsString(), edited);
  EXPECT_EQ(Rows(File(), "SELECT Amount FROM expenses WHERE Item = '" + edited + "'"),
            std::vector<std::string>{"7"});
  EXPECT_EQ(Items(), model);
  EXPECT_EQ(Walk(*t), model);
  std::vector<std::string> back;
  // Walks back through the second object and puts each item in front, so the result is in file
  // order. It also shows that this object sees the rows the first one inserted and deleted.
  for (other->Last(); !other->Bof(); other->Prior()) back.insert(back.begin(), Item(*other));
  EXPECT_EQ(back, model);
  EXPECT_EQ(Rows(File(), "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

TEST_F(TableTest, RenumberingCarriesAnotherObjectsEditAndCursorAlong) {
  auto a = Open();
  auto b = Open();
  a->MoveToRecNo(3);  // Water
  // The edit is tied to Water's row id before the ids change.
  a->Edit();
  a->FieldByName("Amount").SetAsFloat(43);
  b->Next();  // Electricity: no room before it, rows from here on are renumbered
  b->Insert();
  b->FieldByName("Item").SetAsString("Gas");
  b->Post();
  a->Post();  // still writes Water, under its new row id
  EXPECT_EQ(Item(*a), "Water");
  EXPECT_EQ(Rows(File(), "SELECT Item, Amount FROM expenses ORDER BY rowid"),
            (std::vector<std::string>{"Rent|850", "Gas|NULL", "Electricity|74.32", "Water|43",
                                      "Phone|65"}));
  // The cursor must follow too. From Water under its new id, Next finds Phone, and two steps back
  // lead over Water to Electricity.
  a->Next();
  EXPECT_EQ(Item(*a), "Phone");
  a->Prior();
  a->Prior();
  EXPECT_EQ(Item(*a), "Electricity");
}

// Two rows share the empty key, so the key alone cannot tell which comes next, and in SQL no
// comparison with NULL is true. The expected order puts both empty keys first, by row id (n = 2,
// then 4), followed by a, b and c.
TEST_F(TableTest, KeyedTableWithEmptyKeysWalksEveryRowBothWays) {
  // A key that is not the row id may hold empty values in SQLite; they sort first.
  Sql(dir.File("nk.db"),
      "CREATE TABLE k (code TEXT PRIMARY KEY, n INTEGER);"
      "INSERT INTO k VALUES ('b',1),(NULL,2),('a',3),(NULL,4),('c',5);");
  auto t = Open("nk.db");
  std::vector<std::string> fwd, back;
  for (t->First(); !t->Eof(); t->Next()) fwd.push_back(t->FieldByName("n").AsString());
  for (t->Last(); !t->Bof(); t->Prior()) back.insert(back.begin(), t->FieldByName("n").AsString());
  EXPECT_EQ(fwd, (std::vector<std::string>{"2", "4", "3", "1", "5"}));
  EXPECT_EQ(back, fwd);
  // Record 2 is the second of the two rows with an empty key, which also has to be found by
  // number.
  t->MoveToRecNo(2);
  EXPECT_EQ(t->RecNo(), 2);
  EXPECT_EQ(t->FieldByName("n").AsString(), "4");
}

// An INTEGER PRIMARY KEY is the row id itself, so the key decides where a row stands and the
// cursor's place at Insert does not. A key left blank is filled in by SQLite with the highest id
// plus one, here 30 + 1 = 31.
TEST_F(TableTest, RowIdKeyedTableOrdersByKeyAndNumbersNewRows) {
  Sql(dir.File("ik.db"),
      "CREATE TABLE k (id INTEGER PRIMARY KEY, name TEXT);"
      "INSERT INTO k VALUES (10,'a'),(20,'b'),(30,'c');");
  auto t = Open("ik.db");
  t->Next();
  t->Insert();  // shown above 'b', stored at its key's place: after the last
  t->FieldByName("name").SetAsString("new");
  t->Post();
  EXPECT_EQ(t->FieldByName("id").AsString(), "31");
  // The cursor followed the new row to the end, so Next has nowhere to go.
  t->Next();
  EXPECT_TRUE(t->Eof());
  t->Insert();
  t->FieldByName("id").SetAsString("15");
  t->Post();
  // The row with id 15 was opened above 31 but stored between 10 and 20, so the row before it is
  // 'a'.
  t->Prior();
  EXPECT_EQ(t->FieldByName("name").AsString(), "a");
  EXPECT_EQ(Rows(dir.File("ik.db"), "SELECT id FROM k ORDER BY id"),
            (std::vector<std::string>{"10", "15", "20", "30", "31"}));
}

TEST_F(TableTest, AppendAddsAfterTheLastRow) {
  auto t = Open();
  t->Append();
  t->FieldByName("Item").SetAsString("Last");
  t->Post();
  EXPECT_EQ(Items().back(), "Last");
  EXPECT_EQ(Item(*t), "Last");
  t->First();
  // Append goes to the end for the new row, yet Cancel must come back to where the cursor was, the
  // first row.
  t->Append();
  t->Cancel();
  EXPECT_EQ(Item(*t), "Rent");
}

TEST_F(TableTest, DeleteMakesTheNextRowCurrentOrThePreviousAtTheEnd) {
  auto t = Open();
  t->Next();
  t->Edit();
  t->FieldByName("Amount").SetAsFloat(1);  // pending changes are dropped
  t->Delete();
  EXPECT_EQ(t->State(), DataSetState::Browse);
  EXPECT_EQ(Item(*t), "Water");
  t->Last();
  // With no row after Phone, the one before it becomes current.
  t->Delete();
  EXPECT_EQ(Item(*t), "Water");
  EXPECT_EQ(Items(), (std::vector<std::string>{"Rent", "Water"}));
  t->Delete();
  t->Delete();
  EXPECT_TRUE(t->IsEmpty());
  EXPECT_TRUE(Items().empty());
}

TEST_F(TableTest, MovesPostChangedRowsAndDropUnchangedOnes) {
  auto t = Open();
  t->Edit();
  // Leaving an edit without changes ends it quietly, so the table is back in Browse.
  t->Next();  // unchanged: dropped, nothing written
  EXPECT_EQ(t->State(), DataSetState::Browse);
  t->Insert();
  t->Next();  // unchanged new row dropped
  EXPECT_EQ(Items().size(), 4u);
  t->Edit();
  t->FieldByName("Item").SetAsString("Water2");
  // A changed row is posted by the move itself, with no call to Post.
  t->First();
  EXPECT_EQ(Rows(File(), "SELECT count(*) FROM expenses WHERE Item='Water2'"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(Item(*t), "Rent");
  // Insert and Append end a pending row as a move does.
  t->Edit();
  t->FieldByName("Item").SetAsString("Rent2");
  // The pending Rent2 has to be written before the new row opens, and the query below checks it
  // while that new row is still pending.
  t->Insert();
  EXPECT_EQ(Rows(File(), "SELECT Item FROM expenses LIMIT 1"), std::vector<std::string>{"Rent2"});
  t->FieldByName("Item").SetAsString("Before");
  // Append posts the new row in the same way. It was opened above Rent2, so it is now the first
  // row of the file.
  t->Append();
  EXPECT_EQ(Items().front(), "Before");
  t->Cancel();
}

TEST_F(TableTest, AFileKeptBusyGivesTheEnginesErrorAndKeepsTheRowPending) {
  auto t = Open();
  t->Edit();
  t->FieldByName("Item").SetAsString("Busy");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &other), SQLITE_OK);
  // A second connection takes the write lock and keeps it, as another program in the middle of a
  // transaction would.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE expenses SET Amount = 1", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  EXPECT_EQ(ErrorOf<db::EDBEngineError>([&] { t->Post(); }),
            "Table is busy.");  // after the busy timeout
  // A failed Post must lose nothing: the state and the typed value stay, so the same Post can be
  // repeated.
  EXPECT_EQ(t->State(), DataSetState::Edit);
  EXPECT_EQ(Item(*t), "Busy");
  // Releases the lock and undoes the other connection's update. After this the repeated Post goes
  // through.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  t->Post();
  EXPECT_EQ(Items().front(), "Busy");
}

// An empty value in a required field is found by the table object, with its own message and not
// the engine's. The link stands in for a control and records which field it was told to focus.
TEST_F(TableTest, RequiredFieldFailsBeforeWritingAndFocusesTheField) {
  Sql(dir.File("req.db"), "CREATE TABLE r (a TEXT, Item TEXT NOT NULL)");
  auto t = Open("req");
  db::DataSource src;
  dbtest::RecordingLink link;
  link.SetSource(&src);
  src.SetDataSet(t.get());
  // The table is empty, so this starts an insert.
  t->Edit();
  EXPECT_EQ(ErrorOf<db::EDatabaseError>([&] { t->Post(); }), "Field 'Item' must have a value");
  EXPECT_EQ(link.focused, &t->FieldByName("Item"));
  EXPECT_EQ(t->State(), DataSetState::Insert);
  // A failed post on a move keeps the cursor and the row.
  t->FieldByName("a").SetAsString("x");
  // The move has to post the changed row first. That fails on the missing Item, so the cursor must
  // not move and the row stays pending.
  EXPECT_THROW(t->Next(), db::EDatabaseError);
  EXPECT_EQ(t->State(), DataSetState::Insert);
  EXPECT_EQ(t->FieldByName("a").AsString(), "x");
  // UpdateData runs before the check: the text still being typed counts.
  link.onUpdateData = [&] { t->FieldByName("Item").SetAsString("typed"); };
  t->Post();
  EXPECT_EQ(Rows(dir.File("req.db"), "SELECT a, Item FROM r"), std::vector<std::string>{"x|typed"});
}

TEST_F(TableTest, KeyViolationLeavesTheRowPendingAndKeyedRowsMoveToTheirPlace) {
  Sql(dir.File("keyed.db"),
      "CREATE TABLE k (code TEXT PRIMARY KEY, name TEXT);"
      "INSERT INTO k VALUES ('b','B'),('d','D'),('f','F');");
  auto t = Open("keyed.db");
  EXPECT_EQ(t->FieldByName("code").AsString(), "b");
  t->Insert();
  t->FieldByName("code").SetAsString("d");
  // The engine's refusal of the duplicate 'd' keeps the insert open, so another key can be typed
  // into the same row.
  EXPECT_EQ(ErrorOf<db::EDBEngineError>([&] { t->Post(); }), "Key violation.");
  EXPECT_EQ(t->State(), DataSetState::Insert);
  t->FieldByName("code").SetAsString("e");
  t->Post();
  // The row was opened above 'b' but belongs between 'd' and 'f'. The cursor goes with it, so Next
  // leads to 'f'.
  EXPECT_EQ(t->FieldByName("code").AsString(), "e");
  t->Next();
  EXPECT_EQ(t->FieldByName("code").AsString(), "f");
  t->First();
  t->Edit();
  t->FieldByName("code").SetAsString("z");  // the key changes: the row moves to the end
  t->Post();
  EXPECT_EQ(t->FieldByName("code").AsString(), "z");
  t->Next();
  EXPECT_TRUE(t->Eof());
  // The cursor stands on 'z', now last, so the row before it is 'f' and not the old neighbour 'd'.
  t->Prior();
  EXPECT_EQ(t->FieldByName("code").AsString(), "f");
  EXPECT_EQ(Rows(dir.File("keyed.db"), "SELECT code FROM k ORDER BY code"),
            (std::vector<std::string>{"d", "e", "f", "z"}));
}

TEST_F(TableTest, CheckConstraintIsTheEnginesValidityError) {
  Sql(dir.File("chk.db"), "CREATE TABLE c (amount REAL CHECK (amount >= 0))");
  auto t = Open("chk.db");
  t->Insert();
  t->FieldByName("amount").SetAsFloat(-1);
  // The message carries the text of the CHECK expression, and the refused row must not reach the
  // file.
  EXPECT_EQ(ErrorOf<db::EDBEngineError>([&] { t->Post(); }),
            "The row breaks a rule of the table (amount >= 0).");
  EXPECT_TRUE(Rows(dir.File("chk.db"), "SELECT * FROM c").empty());
}

TEST_F(TableTest, TwoObjectsAreSeparateCursors) {
  auto a = Open();
  auto b = Open();
  a->Last();
  EXPECT_EQ(Item(*b), "Rent");
  a->Insert();
  a->FieldByName("Item").SetAsString("New");
  // New now lies above Phone, the fourth of five rows, so b reaches it from Rent in three steps.
  a->Post();
  // b reads on from its current row as the file holds it now.
  b->Next();
  b->Next();
  b->Next();
  EXPECT_EQ(Item(*b), "New");
  // Both editing one row in one process never block each other.
  a->First();
  b->First();
  a->Edit();
  b->Edit();
  b->Post();
  a->Post();
}

TEST_F(TableTest, DestructorAndCloseDropThePendingRow) {
  {
    // This table goes out of scope without Close, so the destructor has to drop the edit. The next
    // block does the same by an explicit Close with a new row.
    auto t = Open();
    t->Edit();
    t->FieldByName("Item").SetAsString("Dropped");
  }
  {
    auto t = Open();
    t->Insert();
    t->FieldByName("Item").SetAsString("Dropped");
    t->Close();
    EXPECT_FALSE(t->Active());
    EXPECT_EQ(t->State(), DataSetState::Inactive);
  }
  EXPECT_EQ(Items(), (std::vector<std::string>{"Rent", "Electricity", "Water", "Phone"}));
  auto b = Open();
  b->Edit();  // the dropped edit released its lock
  b->Post();
}

// Window returns up to the given number of rows before and after the current one, fewer near an
// end. It shows a pending row with its unsaved values and leaves the cursor where it is.
TEST_F(TableTest, WindowShowsRowsAroundTheCursorAndThePendingRow) {
  auto t = Open();
  t->Next();
  // One row lies above Electricity and two below, so asking for five each way gives all four rows.
  auto w = t->Window(5, 5);
  ASSERT_EQ(w.size(), 4u);
  EXPECT_FALSE(w[0].current);
  EXPECT_TRUE(w[1].current);
  EXPECT_EQ(std::get<std::string>(w[1].values[0]), "Electricity");
  EXPECT_EQ(w[1].bookmark, t->Bookmark());
  t->Insert();
  w = t->Window(1, 2);
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(std::get<std::string>(w[0].values[0]), "Rent");
  EXPECT_TRUE(w[1].current);
  // A row that is not yet stored has no bookmark of its own, so it carries 0.
  EXPECT_EQ(w[1].bookmark, 0);
  EXPECT_EQ(std::get<std::string>(w[2].values[0]), "Electricity");
  EXPECT_EQ(std::get<std::string>(w[3].values[0]), "Water");
  t->Cancel();
  t->Append();
  w = t->Window(2, 2);
  // The pending row comes after Phone with nothing below it, so there are two rows before it and
  // none after.
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(std::get<std::string>(w[1].values[0]), "Phone");
  EXPECT_TRUE(w[2].current);
  t->Cancel();
  t->Edit();
  t->FieldByName("Item").SetAsString("Edited");
  // The edit has not been posted, so the text must come from the pending row and not from the
  // file.
  w = t->Window(0, 0);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(std::get<std::string>(w[0].values[0]), "Edited");
}

// Names and values here contain quotes and pieces of SQL. If either were pasted into a statement
// unquoted, the insert would fail or do something else, so the exact texts are read back both
// ways.
TEST_F(TableTest, QuotesAndSqlInNamesAndValuesAreStoredAsIs) {
  Sql(dir.File("odd.db"), R"(CREATE TABLE "we""ird" ("it""em" TEXT, "x); DROP TABLE t; --" TEXT))");
  auto t = Open("odd.db");
  t->Insert();
  const std::string nasty = "'); DROP TABLE \"we\"\"ird\"; --";
  t->FieldByName("it\"em").SetAsString(nasty);
  t->FieldAt(1).SetAsString("O'Brien \"quoted\"");
  t->Post();
  t->First();
  EXPECT_EQ(t->FieldByName("IT\"EM").AsString(), nasty);
  EXPECT_EQ(t->FieldAt(1).AsString(), "O'Brien \"quoted\"");
  EXPECT_EQ(Rows(dir.File("odd.db"), "SELECT count(*) FROM \"we\"\"ird\""),
            std::vector<std::string>{"1"});
  t->Close();
  // The filter names the odd columns and compares with the stored texts.
  t->SetFilter("\"IT\"\"EM\" = '''); DROP TABLE \"we\"\"ird\"; --'");
  t->SetFiltered(true);
  t->Open();
  EXPECT_EQ(t->RecordCount(), 1);
  t->Close();
  // Filtering is still switched on from before, so the new condition applies at Open. It asks for
  // a text unlike the stored one, which leaves no rows.
  t->SetFilter("\"x); DROP TABLE t; --\" <> 'O''Brien \"quoted\"'");
  t->Open();
  EXPECT_EQ(t->RecordCount(), 0);
}

TEST_F(TableTest, FieldsNobodyChangedKeepTheirStorageClass) {
  // Values another program stored in classes the declared types would not give them.
  Sql(dir.File("kept.db"), R"(CREATE TABLE kept ("Item" ALPHA(30), "Note" TEXT, "Amount" CURRENCY,
                              "Payon" DATE, "n" INTEGER);
INSERT INTO kept VALUES (X'526F6F66', X'6869', X'31322E3530', X'323032362D31322D3031', 7.5);)");
  const std::string types =
      "SELECT typeof(Item), typeof(Note), typeof(Amount), typeof(Payon), typeof(n) FROM kept";
  const auto before = Rows(dir.File("kept.db"), types);
  // Checks the starting point first: SQLite does not convert blobs to a column's type, and 7.5
  // stays real in an INTEGER column because it is not a whole number.
  ASSERT_EQ(before, std::vector<std::string>{"blob|blob|blob|blob|real"});
  auto t = Open("kept.db");
  t->Edit();
  // An unchanged row must not be written back through its fields' kinds, which would turn the
  // blobs into texts or numbers.
  t->Post();  // as closing the main window saves every table
  EXPECT_EQ(Rows(dir.File("kept.db"), types), before);

  t->Edit();
  t->FieldByName("Note").SetAsString("changed");
  t->Post();
  EXPECT_EQ(Rows(dir.File("kept.db"), types), std::vector<std::string>{"blob|text|blob|blob|real"})
      << "only the field that was changed is written";
  EXPECT_EQ(Rows(dir.File("kept.db"), "SELECT Item, Note FROM kept"),
            std::vector<std::string>{"Roof|changed"});
}

TEST_F(TableTest, TheFilesJournalModeIsKept) {
  // WAL mode is recorded in the file itself, so a table object that set a mode of its own would
  // change it for other programs too.
  Sql(File(), "PRAGMA journal_mode=WAL");
  {
    auto t = Open();
    t->Edit();
    t->FieldByName("Amount").SetAsFloat(900);
    t->Post();
    EXPECT_EQ(Rows(File(), "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  }
  // Checked again with the table closed, as closing the last connection is another moment at which
  // the mode could change.
  EXPECT_EQ(Rows(File(), "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(Rows(File(), "SELECT Amount FROM expenses WHERE Item='Rent'"),
            std::vector<std::string>{"900"});

  // SQLite can leave WAL mode when no other connection is open, which is why the first table lives
  // in its own block.
  Sql(File(), "PRAGMA journal_mode=DELETE");
  {
    auto t = Open();
    t->Edit();
    t->Post();
  }
  EXPECT_EQ(Rows(File(), "PRAGMA journal_mode"), std::vector<std::string>{"delete"});
}

}  // namespace

// The row count and the current row's number are kept between calls: each case learns them
// (a walk to the end, Last after a count, a count), changes the rows in its own way, and
// both must still match what SQLite counts in the file.
struct KeptCountCase {
  // Becomes part of the test's name, so it holds letters only.
  const char* name;
  const char* learn;  // "walk", "last" or "count"
  // Runs with the table on record 100 of 204. Changes from outside use the file's path or its
  // directory and leave the table object alone.
  std::function<void(db::Table&, const std::string& file, const std::string& dir)> change;
};

// GoogleTest finds this by argument lookup and shows a readable case. Without it the struct would
// be printed as raw bytes.
void PrintTo(const KeptCountCase& c, std::ostream* os) { *os << c.name << ' ' << c.learn; }

class KeptCount : public TableTest, public ::testing::WithParamInterface<KeptCountCase> {};

TEST_P(KeptCount, MatchesTheFileAfterTheChange) {
  std::string sql = "BEGIN;";
  // With the four original rows this makes 204, and r1 is record 5, so record 100 is r96. Odd rows
  // are paid.
  for (int i = 1; i <= 200; ++i)
    sql += "INSERT INTO expenses VALUES ('r" + std::to_string(i) + "', " + std::to_string(i) +
           ", " + std::to_string(i % 2) + ", NULL);";
  Sql(File(), sql + "COMMIT;");
  auto t = Open();
  const std::string learn = GetParam().learn;
  // Reaching the end step by step lets the table learn the count from its own moves, without
  // asking for it.
  if (learn == "walk") {
    while (!t->Eof()) t->Next();
  } else if (learn == "last") {
    EXPECT_EQ(t->RecordCount(), 204);
    t->Last();
  } else {
    // Fifty moves from record 1 give 51. The total is not asked for until the check below.
    t->MoveBy(50);
    EXPECT_EQ(t->RecNo(), 51);
  }
  EXPECT_EQ(t->RecordCount(), 204);
  t->MoveToRecNo(100);
  GetParam().change(*t, File(), dir.Path().string());
  // The expected figures come from the file after the change, so a case need not state its own
  // count.
  const std::vector<std::string> all = Rows(File(), "SELECT Item FROM expenses ORDER BY rowid");
  EXPECT_EQ(t->RecordCount(), static_cast<std::int64_t>(all.size()));
  // The current row's number: its place in the file's order, counted there.
  const std::string item = Item(*t);
  const auto at = std::find(all.begin(), all.end(), item);
  // A fatal check, because the position is computed from this iterator. The names are unique, so
  // the first match is the current row.
  ASSERT_NE(at, all.end()) << item;
  EXPECT_EQ(t->RecNo(), at - all.begin() + 1);
  // And the figures agree with a fresh object's.
  auto fresh = Open();
  EXPECT_EQ(t->RecordCount(), fresh->RecordCount());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptCount,
    ::testing::Values(
        KeptCountCase{"InsertInTheMiddle", "walk",
                      [](db::Table& t, auto&, auto&) {
                        t.Insert();
                        t.FieldByName("item").SetAsString("new");
                        t.Post();
                      }},
        KeptCountCase{"InsertCancelled", "last",
                      [](db::Table& t, auto&, auto&) {
                        t.Insert();
                        t.FieldByName("item").SetAsString("new");
                        t.Cancel();
                      }},
        KeptCountCase{"Append", "last",
                      [](db::Table& t, auto&, auto&) {
                        t.Append();
                        t.FieldByName("item").SetAsString("appended");
                        t.Post();
                      }},
        KeptCountCase{"DeleteInTheMiddle", "walk", [](db::Table& t, auto&, auto&) { t.Delete(); }},
        KeptCountCase{"DeleteTheLastRow", "count",
                      [](db::Table& t, auto&, auto&) {
                        t.Last();
                        // The cursor falls back to r199, and both the count and its record number
                        // become 203.
                        t.Delete();
                      }},
        KeptCountCase{"EditAndPost", "walk",
                      [](db::Table& t, auto&, auto&) {
                        t.Edit();
                        t.FieldByName("amount").SetAsString("1.5");
                        t.Post();
                      }},
        KeptCountCase{"AnotherConnectionInsertsBefore", "walk",
                      [](db::Table&, const std::string& file, auto&) {
                        // A negative row id sorts before the others, so the current row moves from
                        // 100 to 101 without the table having been touched.
                        Sql(file, "INSERT INTO expenses (rowid, Item) VALUES (-5, 'before')");
                      }},
        KeptCountCase{"AnotherConnectionDeletesAheadThenAWalk", "walk",
                      [](db::Table& t, const std::string& file, auto&) {
                        t.MoveBy(30);  // the rows below are read now
                        t.MoveBy(-30);
                        // Removes r97 to r110, fourteen rows directly below the current one that
                        // the two moves above had already read. The walk to the end must not show
                        // or count them.
                        Sql(file, "DELETE FROM expenses WHERE amount BETWEEN 97 AND 110");
                        EXPECT_EQ(t.RecNo(), 100);  // r96: the rows below it went
                        while (!t.Eof()) t.Next();
                        t.MoveToRecNo(100);
                      }},
        KeptCountCase{"AnotherConnectionDeletes", "last",
                      [](db::Table&, const std::string& file, auto&) {
                        // Two of the three rows lie before the current one, so its number drops
                        // from 100 to 98 while the count drops to 201.
                        Sql(file, "DELETE FROM expenses WHERE Item IN ('r1', 'r2', 'r199')");
                      }},
        KeptCountCase{"AnotherObjectOfThisProgramAppends", "count",
                      [](db::Table&, auto&, const std::string& dir) {
                        db::Table other("Table2");
                        other.SetDatabaseName(dir);
                        other.SetTableName("expenses");
                        other.Open();
                        other.Append();
                        other.FieldByName("item").SetAsString("other");
                        other.Post();
                      }},
        KeptCountCase{"AnotherObjectOfThisProgramDeletesBefore", "walk",
                      [](db::Table&, auto&, const std::string& dir) {
                        db::Table other("Table2");
                        other.SetDatabaseName(dir);
                        other.SetTableName("expenses");
                        other.Open();
                        // A newly opened table stands on its first row, so this removes Rent and
                        // the current row becomes number 99.
                        other.Delete();
                      }},
        KeptCountCase{"FilterOnThenOff", "walk",
                      [](db::Table& t, auto&, auto&) {
                        t.SetFilter("paid = TRUE");
                        t.SetFiltered(true);
                        // The 100 odd rows of 200, and the two original paid ones.
                        EXPECT_EQ(t.RecordCount(), 102);  // Rent, Water and the odd rows
                        t.SetFiltered(false);
                        t.MoveToRecNo(100);
                      }},
        KeptCountCase{"CloseAndOpenAfterAChange", "last",
                      [](db::Table& t, const std::string& file, auto&) {
                        t.Close();
                        // Nothing kept from before Close may be used again: the count is now 203
                        // and record 100 is r97.
                        Sql(file, "DELETE FROM expenses WHERE Item = 'r3'");
                        t.Open();
                        t.MoveToRecNo(100);
                      }}),
    [](const ::testing::TestParamInfo<KeptCountCase>& info) {
      // Several cases share a way of learning, so the name joins both parts. GoogleTest requires
      // the names to be unique.
      return std::string(info.param.name) + "_" + info.param.learn;
    });

TEST_F(TableTest, KeptCountUnderAFilterFollowsPostsThatLeaveIt) {
  auto t = Open();
  t->SetFilter("paid = TRUE");
  t->SetFiltered(true);
  while (!t->Eof()) t->Next();
  EXPECT_EQ(t->RecordCount(), 2);  // Rent, Water
  t->First();
  t->Edit();
  t->FieldByName("paid").SetAsString("False");
  t->Post();
  // The posted row no longer meets the filter, so it leaves the table's view and the kept count
  // has to drop with it.
  EXPECT_EQ(t->RecordCount(), 1);
  t->Append();
  t->FieldByName("item").SetAsString("Unpaid");
  t->FieldByName("paid").SetAsString("False");
  t->Post();  // written, but not shown
  EXPECT_EQ(t->RecordCount(), 1);
  t->Append();
  t->FieldByName("item").SetAsString("Paid");
  t->FieldByName("paid").SetAsString("True");
  t->Post();
  EXPECT_EQ(t->RecordCount(), 2);
  // Water and the new Paid are what the filter shows, so the new row is the second, although the
  // file holds six rows.
  EXPECT_EQ(t->RecNo(), 2);
}

// A long loop that reads only some columns: the rows read ahead may leave the others out,
// but every read, the grid's window and a write of the row see the row whole.
TEST_F(TableTest, LoopReadingSomeColumnsStillSeesWholeRows) {
  std::string sql = "BEGIN;";
  // The four original rows come first, so record n holds r(n-4): record 3000 is r2996 and record
  // 4500 is r4496. The day is 10 plus the last digit, which gives r4496 the 16th.
  for (int i = 1; i <= 6000; ++i)
    sql += "INSERT INTO expenses VALUES ('r" + std::to_string(i) + "', " + std::to_string(i) +
           ", " + std::to_string(i % 2) + ", '2026-12-" + std::to_string(10 + i % 10) + "');";
  Sql(File(), sql + "COMMIT;");
  auto t = Open();
  double sum = 0;
  int n = 0;
  for (t->First(); !t->Eof(); t->Next()) {
    ++n;
    // Reads paid on each row and amount just on unpaid ones, so item and payon stay unread by the
    // loop itself.
    if (t->FieldByName("paid").AsString() != "True") sum += t->FieldByName("amount").AsFloat();
    if (n == 3000) {
      EXPECT_EQ(Item(*t), "r2996");  // a column the loop does not read
    }
    if (n == 4500) {
      EXPECT_EQ(t->FieldByName("payon").AsString(), "2026-12-16");
      // An edit in the middle of the loop must keep the columns the loop never read. The query
      // below checks all four, and the count of 6004 shows that no row was skipped or repeated
      // afterwards.
      t->Edit();
      t->FieldByName("amount").SetAsString("7");
      t->Post();
    }
  }
  EXPECT_EQ(n, 6004);
  EXPECT_EQ(Rows(File(), "SELECT Item, Amount, Paid, Payon FROM expenses WHERE Item = 'r4496'"),
            std::vector<std::string>{"r4496|7|0|2026-12-16"});
  // Electricity and Phone are unpaid, as are the even rows. Row r4496 counts with 4496, because
  // its amount was added before it became 7.
  double expected = 74.32 + 65.00;
  for (int i = 2; i <= 6000; i += 2) expected += i;  // r4496 was read before its edit
  EXPECT_DOUBLE_EQ(sum, expected);
  // The loop ended on r6000, so this gives r5998 to r6000, each with the item and date the loop
  // did not read.
  const std::vector<db::RowView> shown = t->Window(2, 0);
  ASSERT_EQ(shown.size(), 3u);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const int row = 5998 + static_cast<int>(i);
    EXPECT_EQ(std::get<std::string>(shown[i].values[0]), "r" + std::to_string(row));
    EXPECT_EQ(std::get<std::string>(shown[i].values[3]),
              "2026-12-" + std::to_string(10 + row % 10));
  }
  EXPECT_EQ(Item(*t), "r6000");
}

// Long loops of Next read their rows straight from one statement, started again every so
// many rows: every row is seen once, in order, also with a key that holds empty values and
// under a filter, and the loop ends on the last row, which reads whole.
struct LongLoopCase {
  const char* name;
  const char* create;  // the table k: code (the key, when there is one), n, item
  const char* filter;  // empty: none; also SQL for the rows expected
  int rows;            // rows the loop sees
};

class LongLoop : public TableTest, public ::testing::WithParamInterface<LongLoopCase> {};

TEST_P(LongLoop, SeesEveryRowOnceInOrderAndEndsOnTheLastRowWhole) {
  const LongLoopCase& c = GetParam();
  // Forty of the 40000 rows get an empty code: 7, 1007 and so on up to 39007. The other codes are
  // padded with zeros, so their text order is also their number order.
  Sql(dir.File("long.db"),
      std::string(c.create) +
          "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 40000) "
          "INSERT INTO k SELECT CASE WHEN i % 1000 = 7 THEN NULL ELSE printf('%06d', i) END, i, "
          "'item ' || i FROM s;");
  auto t = Open("long.db", c.filter);
  // SQLite itself gives the expected order. With a key, the empty codes come first and the row id
  // settles their order, so the keyed case begins with 7, 1007, 2007.
  const std::vector<std::string> order =
      Rows(dir.File("long.db"),
           std::string("SELECT n FROM k") + (*c.filter ? " WHERE " : "") + c.filter +
               (std::string(c.create).find("PRIMARY") != std::string::npos ? " ORDER BY code, rowid"
                                                                           : " ORDER BY rowid"));
  ASSERT_EQ(static_cast<int>(order.size()), c.rows);
  // Mismatches are counted and checked once at the end, so an order gone wrong gives one failure
  // and not thousands.
  int seen = 0, wrong = 0;
  t->First();
  do {
    if (t->FieldByName("n").AsString() != order[static_cast<std::size_t>(seen)]) ++wrong;
    // The counter starts at 0, so 25000 stands for record 25001. Asking for a new column here must
    // not disturb the rest of the loop.
    if (seen == 25000) {
      // A column the loop has not read, and the row's place, halfway through.
      EXPECT_EQ(t->FieldByName("item").AsString(), "item " + order[25000]);
      EXPECT_EQ(t->RecNo(), 25001);
    }
    ++seen;
    t->Next();
  } while (!t->Eof());
  EXPECT_EQ(seen, c.rows);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(t->FieldByName("item").AsString(), "item " + order.back());
  EXPECT_EQ(t->RecNo(), c.rows);
  EXPECT_EQ(t->RecordCount(), c.rows);
  const std::vector<db::RowView> shown = t->Window(1, 0);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].bookmark, t->Bookmark());
  EXPECT_EQ(std::get<std::string>(shown[0].values[2]), "item " + order[order.size() - 2]);
  // The loop ended on the last row with Eof set, so one step back gives the last but one.
  t->Prior();
  EXPECT_EQ(t->FieldByName("n").AsString(), order[order.size() - 2]);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, LongLoop,
    ::testing::Values(
        LongLoopCase{"RowIds", "CREATE TABLE k (code TEXT, n INTEGER, item TEXT);", "", 40000},
        LongLoopCase{"KeyWithEmptyValues",
                     "CREATE TABLE k (code TEXT PRIMARY KEY, n INTEGER, item TEXT);", "", 40000},
        LongLoopCase{"Filtered", "CREATE TABLE k (code TEXT, n INTEGER, item TEXT);",
                     "n > 100 AND n <= 39000", 38900}),
    [](const ::testing::TestParamInfo<LongLoopCase>& info) {
      return std::string(info.param.name);
    });

// A long loop stopped at any row finds that very row again once its read ends, whether the
// program went idle or a column the loop has not read was asked for: the row's bookmark, its
// other columns, its place, an edit of it and the row after it. The row ids have gaps, and a
// filter leaves rows out.
struct StoppedLoopCase {
  const char* name;
  const char* filter;  // empty: none; also SQL for the rows expected
  int stopAt;          // moves by Next before it stops; -1: on the last row
  bool idle;           // the read is ended as when the program waits for events
};

class StoppedLoop : public TableTest, public ::testing::WithParamInterface<StoppedLoopCase> {};

TEST_P(StoppedLoop, FindsItsRowAgain) {
  const StoppedLoopCase& c = GetParam();
  const std::string file = dir.File("long.db");
  // Deleting every n with remainder 3 by 7 leaves 34286 rows with gaps in their row ids. A record
  // number can therefore not be worked out from a row id.
  Sql(file,
      "CREATE TABLE k (code TEXT, n INTEGER, item TEXT);"
      "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 40000) "
      "INSERT INTO k SELECT printf('%06d', i), i, 'item ' || i FROM s;"
      "DELETE FROM k WHERE n % 7 = 3;");
  auto t = Open("long.db", c.filter);
  const std::vector<std::string> order =
      Rows(file, std::string("SELECT n FROM k") + (*c.filter ? " WHERE " : "") + c.filter +
                     " ORDER BY rowid");
  // A negative stop becomes the index of the last row, for example 34285 without a filter.
  const int stop = c.stopAt < 0 ? static_cast<int>(order.size()) - 1 : c.stopAt;
  t->First();
  for (int i = 0; i < stop; ++i) {
    // The value is not needed. Reading just this column makes the loop one that leaves code and
    // item unread.
    t->FieldByName("n").AsString();
    t->Next();
  }
  const std::string n = t->FieldByName("n").AsString();
  ASSERT_EQ(n, order[static_cast<std::size_t>(stop)]);
  // Called on the class, not on one table. In the other cases the read is still open when the item
  // is asked for on the next line.
  if (c.idle) db::Table::EndOpenReads();
  EXPECT_EQ(t->FieldByName("item").AsString(), "item " + n);
  // For this table the bookmark is the row id, so the file can confirm it for the row with this n.
  EXPECT_EQ(std::to_string(t->Bookmark()), Rows(file, "SELECT rowid FROM k WHERE n = " + n)[0]);
  EXPECT_EQ(t->FieldByName("code").AsString(), Rows(file, "SELECT code FROM k WHERE n = " + n)[0]);
  EXPECT_EQ(t->RecNo(), stop + 1);
  t->Edit();
  t->FieldByName("item").SetAsString("Stopped here.");
  t->Post();
  // Exactly one row may carry the new text, and it must be the one the loop stopped on.
  EXPECT_EQ(Rows(file, "SELECT n FROM k WHERE item = 'Stopped here.'"),
            std::vector<std::string>{n});
  t->Next();
  // On the last row Next stays, so the row expected after it is the same one, and Eof must be set
  // in that case alone.
  const std::size_t after = std::min(order.size() - 1, static_cast<std::size_t>(stop) + 1);
  EXPECT_EQ(t->FieldByName("n").AsString(), order[after]);
  EXPECT_EQ(t->Eof(), after == static_cast<std::size_t>(stop));
}

INSTANTIATE_TEST_SUITE_P(
    Places, StoppedLoop,
    ::testing::Values(StoppedLoopCase{"SoonAfterTheReadOpened", "", 1100, true},
                      StoppedLoopCase{"FarIntoTheTableIdle", "", 30000, true},
                      StoppedLoopCase{"FarIntoTheTableAskingAColumn", "", 30000, false},
                      StoppedLoopCase{"OnTheLastRow", "", -1, true},
                      StoppedLoopCase{"FilteredIdle", "n > 500 AND n <= 39000", 20000, true},
                      StoppedLoopCase{"FilteredAskingAColumn", "n > 500 AND n <= 39000", 20000,
                                      false},
                      StoppedLoopCase{"FilteredOnTheLastRow", "n > 500 AND n <= 39000", -1, false}),
    [](const ::testing::TestParamInfo<StoppedLoopCase>& info) {
      return std::string(info.param.name);
    });

// A loop's read stays open between two moves, which would block a write to the file; a
// write through another object of the program ends it first, and the loop reads on.
TEST_F(TableTest, AWriteThroughAnotherObjectDuringALoopGoesThrough) {
  Sql(File(),
      "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 5000) "
      "INSERT INTO expenses SELECT 'r' || i, i, 0, NULL FROM s;");
  auto a = Open();
  auto b = Open();
  // After 3000 moves the table stands on record 3001 with its read still open.
  for (int i = 0; i < 3000; ++i) {
    a->FieldByName("amount").AsFloat();
    a->Next();
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &other), SQLITE_OK);
  // In this file's journal mode an open read keeps another connection's write from being
  // committed. This shows that the read really is open, without which the test would prove
  // nothing.
  EXPECT_EQ(sqlite3_exec(other, "UPDATE expenses SET Amount = 1 WHERE Item = 'Rent'", nullptr,
                         nullptr, nullptr),
            SQLITE_BUSY);  // the loop's read is open
  b->Last();
  b->Edit();
  b->FieldByName("Item").SetAsString("Last");
  // Both tables belong to this program, so this Post can end the loop's read and go through.
  b->Post();
  // The same statement now succeeds, which shows that the read was ended and not started again by
  // the Post.
  EXPECT_EQ(sqlite3_exec(other, "UPDATE expenses SET Amount = 1 WHERE Item = 'Rent'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  int rest = 0;
  // Records 3001 to 5004 are left, 2004 in all, so the interruption neither lost nor repeated a
  // row.
  for (; !a->Eof(); a->Next()) ++rest;
  EXPECT_EQ(rest, 5004 - 3000);
  // The loop started before the last row was renamed, yet it must show the new text when it gets
  // there.
  EXPECT_EQ(Item(*a), "Last");
  EXPECT_EQ(a->RecNo(), 5004);
}
