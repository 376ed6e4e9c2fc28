// Field values: reading and writing by kind, refusals, currency.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/exceptions.h"
#include "platform/db/errors.h"
#include "tests/db/dbtest.h"
#include "tests/support/casename.h"

namespace {

using dbtest::Rows;
using dbtest::Sql;

// Opens a table with one column of each kind and checks how fields turn stored values into text,
// numbers and currency, and back. The first row is filled, and the second is NULL except for Paid,
// which gives the empty-value checks their data. Writes need Edit() first and reach the file with
// Post(), after which some tests read it back through SQLite directly.
class FieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sql(dir.File("f.db"),
        R"(CREATE TABLE f (Item ALPHA(5), Amount CURRENCY, Paid LOGICAL, Payon DATE,
        Checksleft SMALLINT, n INTEGER, r REAL, t TEXT);
        INSERT INTO f VALUES ('Rent', 850.25, 1, '2026-12-01', 2, 7, 0.1, '0042');
        INSERT INTO f VALUES (NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL);)");
    table.SetDatabaseName(dir.Path().string());
    table.SetTableName("f.db");
    table.Open();
  }
  db::Field& F(const char* name) { return table.FieldByName(name); }
  dbtest::TempDir dir;
  db::Table table{"Table1"};
};

TEST_F(FieldTest, ReadsByKind) {
  EXPECT_EQ(F("Item").AsString(), "Rent");
  EXPECT_EQ(F("Amount").AsString(), "850.25");
  // Currency counts ten-thousandths: 850.25 * 10000 = 8502500.
  EXPECT_EQ(F("Amount").AsCurrency(), 8502500);
  EXPECT_EQ(F("Paid").AsString(), "True");
  EXPECT_TRUE(F("Paid").AsBoolean());
  EXPECT_EQ(F("Paid").AsFloat(), 1.0);
  EXPECT_EQ(F("Payon").AsString(), "2026-12-01");
  EXPECT_EQ(F("Payon").AsFloat(), 46357.0);  // days since 1899-12-30
  EXPECT_EQ(F("Checksleft").AsString(), "2");
  EXPECT_EQ(F("r").AsString(), "0.1");
  EXPECT_EQ(F("t").AsString(), "0042");
  EXPECT_THROW(F("Item").AsFloat(), core::EConvertError);
  table.Next();
  EXPECT_EQ(F("Paid").AsString(), "False");
  // Paid is left out because the second row stores 0 there, not NULL. For the others, an empty
  // value reads as zero or as empty text, so only IsNull tells it from a stored 0.
  for (const char* name : {"Item", "Amount", "Payon", "Checksleft", "n", "r", "t"}) {
    EXPECT_TRUE(F(name).IsNull()) << name;
    EXPECT_EQ(F(name).AsString(), "") << name;
    EXPECT_EQ(F(name).AsFloat(), 0.0) << name;
    EXPECT_EQ(F(name).AsCurrency(), 0) << name;
  }
}

// The message is compared as a whole, so a changed wording fails the case even if the exception
// type is right.
struct Refusal {
  const char* field;
  const char* text;
  const char* message;
  bool convertError;  // core::EConvertError, else db::EDatabaseError
};

class FieldRefusal : public FieldTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(FieldRefusal, KeepsTheOldValue) {
  const Refusal& r = GetParam();
  table.Edit();
  const std::string before = F(r.field).AsString();
  try {
    F(r.field).SetAsString(r.text);
    FAIL() << "accepted " << r.text;
  } catch (const core::EConvertError& e) {
    EXPECT_TRUE(r.convertError);
    EXPECT_EQ(std::string(e.what()), r.message);
  } catch (const db::EDatabaseError& e) {
    EXPECT_FALSE(r.convertError);
    EXPECT_EQ(std::string(e.what()), r.message);
  }
  EXPECT_EQ(F(r.field).AsString(), before);
  // A refused write must leave no trace: neither the value nor the modified flag may change.
  EXPECT_FALSE(table.Modified());
}

// Some texts fail as text, others only by range: 40000 is a proper integer but exceeds the 32767
// of a SMALLINT, and 1e999 reads as a number but exceeds a double. 2026-02-30 has the right form
// but names no real day.
INSTANTIATE_TEST_SUITE_P(
    Texts, FieldRefusal,
    ::testing::Values(
        Refusal{"Amount", "abc", "'abc' is not a valid floating point value", true},
        Refusal{"Amount", "1,5", "'1,5' is not a valid floating point value", true},
        Refusal{"Amount", "inf", "'inf' is not a valid floating point value", true},
        Refusal{"Amount", "1e999", "'1e999' is not a valid floating point value", true},
        Refusal{"n", "1.5", "'1.5' is not a valid integer value", true},
        Refusal{"n", "+-5", "'+-5' is not a valid integer value", true},
        Refusal{"n", "99999999999999999999", "'99999999999999999999' is not a valid integer value",
                true},
        Refusal{"Checksleft", "40000",
                "40000 is not a valid value for field 'Checksleft'. The allowed range is -32768 to "
                "32767",
                false},
        Refusal{"Paid", "maybe", "'maybe' is not a valid boolean value for field 'Paid'", false},
        Refusal{"Paid", "yes", "'yes' is not a valid boolean value for field 'Paid'", false},
        Refusal{"Payon", "2026-02-30", "'2026-02-30' is not a valid date", true},
        Refusal{"Payon", "2026-13-01", "'2026-13-01' is not a valid date", true},
        Refusal{"Payon", "12/01/2026", "'12/01/2026' is not a valid date", true},
        Refusal{"Item", "Groceries", "Text too long for field 'Item': at most 5 characters",
                false}),
    [](const auto& info) {
      // gtest allows only letters, digits and underscores in names, while these texts hold points,
      // commas, slashes and signs.
      return testsupport::CaseName(std::string(info.param.field) + " " + info.param.text);
    });

TEST_F(FieldTest, WritesByKindAndStoresThem) {
  table.Edit();
  // The limit of 5 counts characters: this text is 7 bytes long in UTF-8 and still fits.
  F("Item").SetAsString("Größe");  // five characters, more bytes
  F("Amount").SetAsString(" -12.5 ");
  F("Paid").SetAsString("f");
  F("Payon").SetAsString("2024-02-29");
  F("Checksleft").SetAsString("+3");
  F("n").SetAsFloat(2.5);  // ties to even
  F("r").SetAsString("1e3");
  F("t").SetAsString("007");
  table.Post();
  // The query bypasses the field classes, so it shows what was really stored. typeof(t) proves
  // that 007 stayed text and was not turned into the number 7.
  EXPECT_EQ(Rows(dir.File("f.db"),
                 "SELECT Item, Amount, Paid, Payon, Checksleft, n, r, t, typeof(t) FROM f LIMIT 1"),
            std::vector<std::string>{"Größe|-12.5|0|2024-02-29|3|2|1000.0|007|text"});
  // Post ended the edit, so the writes below need a new one.
  table.Edit();
  F("Paid").SetAsString("TRUE");
  EXPECT_EQ(F("Paid").AsString(), "True");
  // Empty text clears a logical field to NULL; it is not refused as a bad boolean.
  F("Paid").SetAsString("");
  EXPECT_TRUE(F("Paid").IsNull());
  F("Payon").SetAsFloat(46357.0);
  EXPECT_EQ(F("Payon").AsString(), "2026-12-01");
  F("Amount").SetValue(db::Value{std::int64_t{3}});
  EXPECT_EQ(F("Amount").AsString(), "3");
  F("Amount").Clear();
  EXPECT_TRUE(F("Amount").IsNull());
  EXPECT_THROW(F("Amount").SetAsFloat(std::nan("")), core::EInvalidOp);
}

TEST_F(FieldTest, NumberLikeTextInATextColumnOfNumericAffinityStaysAsTyped) {
  // ALPHA has numeric affinity in SQLite: a plain bound text "0042" would be stored as 42.
  table.Edit();
  F("Item").SetAsString("0042");
  table.Post();
  table.First();
  EXPECT_EQ(F("Item").AsString(), "0042");
}

TEST_F(FieldTest, CurrencyIsWrittenInTheColumnsOwnType) {
  table.Edit();
  F("Amount").SetAsCurrency(746300);
  EXPECT_EQ(F("Amount").AsFloat(), 74.63);
  F("Amount").SetAsCurrency(-1);
  // The expected value is divided in long double and narrowed once, and the field must match that
  // double exactly.
  EXPECT_EQ(F("Amount").AsFloat(), static_cast<double>(-1.0L / 10000));
  F("n").SetAsCurrency(25000);  // 2.5 -> 2, ties to even
  EXPECT_EQ(F("n").AsString(), "2");
  // 3.5 rounds up to the even 4, while 2.5 above rounded down to 2, so this is not plain
  // truncation.
  F("n").SetAsCurrency(35000);
  EXPECT_EQ(F("n").AsString(), "4");
  // The column accepts this as a double; the fault arises only when it is read as currency, whose
  // 64-bit range ends near 9.2e14.
  F("Amount").SetAsFloat(1e300);
  EXPECT_THROW(F("Amount").AsCurrency(), core::EInvalidOp);
  F("Amount").SetAsFloat(922337203685477.0);
  // The largest whole amount that fits: times 10000 it stays 5807 below the 64-bit maximum.
  EXPECT_EQ(F("Amount").AsCurrency(), 9223372036854770000);
}

// Characters are judged one at a time by the kind of column. A text of allowed characters can
// still be refused when it is written, as +-5 is for an integer.
TEST_F(FieldTest, ValidCharactersByKind) {
  EXPECT_TRUE(F("Amount").IsValidChar(U'5'));
  EXPECT_TRUE(F("Amount").IsValidChar(U'.'));
  EXPECT_FALSE(F("Amount").IsValidChar(U'a'));
  EXPECT_FALSE(F("n").IsValidChar(U'.'));
  EXPECT_TRUE(F("n").IsValidChar(U'-'));
  EXPECT_TRUE(F("Item").IsValidChar(U'ä'));
}

}  // namespace
