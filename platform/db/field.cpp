// Field values: reading a stored value as text, number, currency or truth value, and turning
// what a control or the program gives into the value the column stores, refusing what the
// column cannot hold before it reaches the pending row.
#include "platform/db/field.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/core/exceptions.h"
#include "platform/core/fpu.h"
#include "platform/core/numtext.h"
#include "platform/db/errors.h"
#include "platform/db/tableimpl.h"

namespace db {
namespace {

// Converts between the stored Value of a column and the text, number, currency and truth value
// that callers use. Reads take the value from the table's StreamValue when it offers one and its
// type suits the column, otherwise from ValueAt. Writes convert and check first and end in
// SetValueAt, so a refused value throws before the pending row is touched. Dates are stored as
// "YYYY-MM-DD" text and become day numbers through the calendar helpers here.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Works byte by byte; the cast to unsigned char is needed because toupper is undefined for
// negative char values, which UTF-8 bytes can be.
std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// A decimal number with '.' as the decimal point: [sign] digits [. digits] [e [sign] digits].
bool ParseFloat(std::string_view text, double& out) {
  const std::string_view t = Trim(text);
  if (t.empty() || !detail::LooksNumeric(t)) return false;
  std::string_view digits = t;
  // from_chars does not accept a leading '+', so it is removed first.
  if (digits.front() == '+') digits.remove_prefix(1);
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  // The whole text must be consumed, so "1.5x" fails, and so does "1e400", which is out of range
  // for a double.
  return r.ec == std::errc() && r.ptr == digits.data() + digits.size() && std::isfinite(out);
}

bool ParseInt(std::string_view text, std::int64_t& out) {
  std::string_view t = Trim(text);
  // One sign at most: from_chars would take the '-' of "+-5".
  if (t.empty() || !detail::LooksNumeric(t)) return false;
  if (t.front() == '+') t.remove_prefix(1);
  // Parsing stops at the first character that is not a digit, so "12.5" leaves ".5" unread and is
  // refused.
  const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Days since 1899-12-30 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last. For
  // 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
  // 719468 is 0, so the result is 25569.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * month + 2) / 5 gives the days before each month: 0, 31, 61, 92
  // and so on.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 25569;  // 1970-01-01 is day 25569
}

// The inverse of DaysFromCivil. Day 0 gives z 693899, era 4, doe 109511, yoe 299, doy 304 and mp
// 9, which is 1899-12-30.
void CivilFromDays(std::int64_t days, std::int64_t& y, unsigned& m, unsigned& d) {
  const std::int64_t z = days - 25569 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far, so that dividing by 365 gives the year within the
  // 400-year era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March: 0 to 9 are March to December, 10 and 11 are January and February, which
  // belong to the next civil year.
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

bool LeapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// "YYYY-MM-DD" of a real calendar day, years 1 to 9999.
bool ParseDate(std::string_view text, std::int64_t& days) {
  const std::string_view t = Trim(text);
  // The fixed length makes the indexing below valid, and the digit check means that stoi cannot
  // throw.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  const int y = std::stoi(std::string(t.substr(0, 4)));
  const unsigned m = static_cast<unsigned>(std::stoi(std::string(t.substr(5, 2))));
  const unsigned d = static_cast<unsigned>(std::stoi(std::string(t.substr(8, 2))));
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes kDays.
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  // 2024-02-29 passes, while 1900-02-29 is refused because 1900 is not a leap year.
  const unsigned dim = kDays[m - 1] + (m == 2 && LeapYear(y) ? 1 : 0);
  if (d > dim) return false;
  days = DaysFromCivil(y, m, d);
  return true;
}

std::string DateText(std::int64_t days) {
  std::int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  return buf;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so "é" is one character
// though it takes two bytes.
std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// The index serves both as the position of the value in the row and as the position in the table's
// cols.
Field::Field(Table& table, int index, std::string name, FieldKind kind, int size, bool required)
    : table_(table),
      index_(index),
      name_(std::move(name)),
      kind_(kind),
      size_(size),
      required_(required) {}

Value Field::AsValue() const { return table_.d_->ValueAt(index_); }

// The db:: qualifier is needed because the member function of the same name hides the free one.
bool Field::IsNull() const { return db::IsNull(table_.d_->ValueAt(index_)); }

// Reads of a loop's current row come straight from its statement when they can: the same
// values as through the row's copy, without making it.
std::string Field::AsString() const {
  if (sqlite3_value* sv = table_.d_->StreamValue(index_)) {
    // The type is read before any conversion, since SQLite leaves it undefined after one.
    const int type = sqlite3_value_type(sv);
    if (type == SQLITE_NULL) return {};
    if (kind_ == FieldKind::Logical && (type == SQLITE_INTEGER || type == SQLITE_FLOAT))
      return sqlite3_value_double(sv) != 0 ? std::string("True", 4) : std::string("False", 5);
    if ((kind_ == FieldKind::Text || kind_ == FieldKind::Date) && type == SQLITE_TEXT) {
      // sqlite3_value_text must come before sqlite3_value_bytes, so that the length belongs to the
      // UTF-8 form. Using the length keeps embedded zero bytes.
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(sv));
      return text ? std::string(text, static_cast<std::size_t>(sqlite3_value_bytes(sv)))
                  : std::string();
    }
  }
  const Value& v = table_.d_->ValueAt(index_);
  // Stored text is returned unchanged whatever the column kind, even in a Logical column.
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&v)) {
    if (kind_ == FieldKind::Logical)
      return *i != 0 ? std::string("True", 4) : std::string("False", 5);
    return std::to_string(*i);
  }
  if (const auto* d = std::get_if<double>(&v)) {
    if (kind_ == FieldKind::Logical) return *d != 0 ? "True" : "False";
    // Fifteen significant digits hide binary noise: 0.30000000000000004 reads as "0.3".
    return core::GeneralNumberText(*d, '.');
  }
  return {};
}

double Field::AsFloat() const {
  if (sqlite3_value* sv = table_.d_->StreamValue(index_)) {
    const int type = sqlite3_value_type(sv);
    if (type == SQLITE_NULL) return 0;
    const bool number = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
    // Other combinations, such as text in a number column, fall through to the general path below.
    if (number && (kind_ == FieldKind::Float || kind_ == FieldKind::Money))
      return sqlite3_value_double(sv);
    if (type == SQLITE_INTEGER && kind_ == FieldKind::Integer)
      return static_cast<double>(sqlite3_value_int64(sv));
  }
  const Value& v = table_.d_->ValueAt(index_);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* s = std::get_if<std::string>(&v)) {
    // Null and blank text read as 0; other text that is not a number throws.
    if (Trim(*s).empty()) return 0;
    std::int64_t days = 0;
    // "1900-01-01" reads as 2, two days after day 0.
    if (kind_ == FieldKind::Date && ParseDate(*s, days)) return static_cast<double>(days);
    double out = 0;
    if (!ParseFloat(*s, out))
      throw core::EConvertError("'" + *s + "' is not a valid floating point value");
    return out;
  }
  return 0;
}

// 7.25 gives 72500. A value whose count does not fit in 64 bits raises EInvalidOp.
std::int64_t Field::AsCurrency() const { return core::CurrencyFromFloat(AsFloat()); }

// Null and unrecognised text read as false. "YES" and "Y" count as true here, though SetAsString
// refuses them for a Logical column.
bool Field::AsBoolean() const {
  const Value& v = table_.d_->ValueAt(index_);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
  if (const auto* d = std::get_if<double>(&v)) return *d != 0;
  if (const auto* s = std::get_if<std::string>(&v)) {
    const std::string u = Upper(Trim(*s));
    return u == "TRUE" || u == "T" || u == "YES" || u == "Y";
  }
  return false;
}

namespace {

// The checks every write goes through: range of a whole number, length of a text.
Value CheckedInteger(const Field& f, const Column& c, std::int64_t n) {
  if (n < c.type.min || n > c.type.max)
    throw EDatabaseError(std::to_string(n) + " is not a valid value for field '" + f.FieldName() +
                         "'. The allowed range is " + std::to_string(c.type.min) + " to " +
                         std::to_string(c.type.max));
  return n;
}

Value CheckedText(const Field& f, std::string s) {
  // A size of 0 means no limit; the limit counts characters, not bytes.
  if (f.Size() > 0 && CharCount(s) > static_cast<std::size_t>(f.Size()))
    throw EDatabaseError("Text too long for field '" + f.FieldName() + "': at most " +
                         std::to_string(f.Size()) + " characters");
  return s;
}

}  // namespace

void Field::SetAsString(const std::string& text) {
  // Empty text stores null for every kind, Text included; SetValue is the way to store an empty
  // string.
  if (text.empty()) {
    Clear();
    return;
  }
  Value v;
  switch (kind_) {
    case FieldKind::Text:
      v = CheckedText(*this, text);
      break;
    case FieldKind::Integer: {
      std::int64_t n = 0;
      if (!ParseInt(text, n))
        throw core::EConvertError("'" + text + "' is not a valid integer value");
      v = CheckedInteger(*this, table_.d_->cols[static_cast<std::size_t>(index_)], n);
      break;
    }
    case FieldKind::Float:
    case FieldKind::Money: {
      double d = 0;
      if (!ParseFloat(text, d))
        throw core::EConvertError("'" + text + "' is not a valid floating point value");
      v = d;
      break;
    }
    case FieldKind::Logical: {
      const std::string u = Upper(Trim(text));
      if (u == "TRUE" || u == "T")
        v = std::int64_t{1};
      else if (u == "FALSE" || u == "F")
        v = std::int64_t{0};
      else
        throw EDatabaseError("'" + text + "' is not a valid boolean value for field '" + name_ +
                             "'");
      break;
    }
    case FieldKind::Date: {
      std::int64_t days = 0;
      if (!ParseDate(text, days)) throw core::EConvertError("'" + text + "' is not a valid date");
      // Stored without the surrounding blanks, so the column keeps the plain ten-character form.
      v = std::string(Trim(text));
      break;
    }
  }
  table_.d_->SetValueAt(index_, std::move(v), this);
}

void Field::SetAsFloat(double d) {
  Value v;
  switch (kind_) {
    case FieldKind::Text:
      v = CheckedText(*this, core::GeneralNumberText(d, '.'));
      break;
    case FieldKind::Integer:
      // Rounds ties to even before the range check: 2.5 becomes 2 and 3.5 becomes 4. NaN and
      // infinities raise EInvalidOp.
      v = CheckedInteger(*this, table_.d_->cols[static_cast<std::size_t>(index_)],
                         core::RoundToInt64(d));
      break;
    case FieldKind::Float:
    case FieldKind::Money:
      if (std::isnan(d)) throw core::EInvalidOp();
      v = d;
      break;
    case FieldKind::Logical:
      v = std::int64_t{d != 0 ? 1 : 0};
      break;
    case FieldKind::Date: {
      // The bounds are the day numbers of 0001-01-01 and 9999-12-31, the same years ParseDate
      // accepts.
      if (!std::isfinite(d) || d < -693593 || d > 2958465)
        throw core::EConvertError("'" + core::GeneralNumberText(d, '.') + "' is not a valid date");
      // floor drops the time of day downwards on both sides of day 0: 1.5 gives 1899-12-31 and
      // -0.5 gives 1899-12-29.
      v = DateText(static_cast<std::int64_t>(std::floor(d)));
      break;
    }
  }
  table_.d_->SetValueAt(index_, std::move(v), this);
}

// Converts in extended precision, so each case rounds only to what its column holds: a count of
// 72500 is 7.25.
void Field::SetAsCurrency(std::int64_t count) {
  const long double exact = core::CurrencyToExtended(count);
  switch (kind_) {
    case FieldKind::Float:
    case FieldKind::Money:
      table_.d_->SetValueAt(index_, core::ToDouble(exact), this);
      return;
    case FieldKind::Integer:
      // A count of 25000 is 2.5, which is stored as 2.
      table_.d_->SetValueAt(index_,
                            CheckedInteger(*this, table_.d_->cols[static_cast<std::size_t>(index_)],
                                           core::RoundToInt64(exact)),
                            this);
      return;
    case FieldKind::Text:
      table_.d_->SetValueAt(index_, CheckedText(*this, core::GeneralNumberText(exact, '.')), this);
      return;
    case FieldKind::Logical:
      // Tests the count itself, so even 0.0001 is true.
      table_.d_->SetValueAt(index_, std::int64_t{count != 0 ? 1 : 0}, this);
      return;
    case FieldKind::Date:
      // Goes through SetAsFloat for its range check and its conversion to date text.
      SetAsFloat(core::ToDouble(exact));
      return;
  }
}

void Field::SetAsBoolean(bool b) {
  switch (kind_) {
    case FieldKind::Text:
      table_.d_->SetValueAt(index_, CheckedText(*this, b ? "True" : "False"), this);
      return;
    case FieldKind::Date:
      throw core::EConvertError("Field '" + name_ + "' cannot hold a true/false value");
    case FieldKind::Float:
    case FieldKind::Money:
      table_.d_->SetValueAt(index_, b ? 1.0 : 0.0, this);
      return;
    // Integer and Logical columns both store 1 or 0.
    default:
      table_.d_->SetValueAt(index_, std::int64_t{b ? 1 : 0}, this);
  }
}

// Dispatches on the type held in the value, then on the column kind, so a value from another
// column is converted rather than stored as it is.
void Field::SetValue(const Value& v) {
  if (db::IsNull(v)) {
    Clear();
  } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
    switch (kind_) {
      case FieldKind::Integer:
        table_.d_->SetValueAt(
            index_, CheckedInteger(*this, table_.d_->cols[static_cast<std::size_t>(index_)], *i),
            this);
        break;
      case FieldKind::Logical:
        // Any nonzero number is stored as 1.
        table_.d_->SetValueAt(index_, std::int64_t{*i != 0 ? 1 : 0}, this);
        break;
      case FieldKind::Text:
        table_.d_->SetValueAt(index_, CheckedText(*this, std::to_string(*i)), this);
        break;
      default:
        // Float, Money and Date columns take the whole number as a double.
        SetAsFloat(static_cast<double>(*i));
    }
  } else if (const auto* d = std::get_if<double>(&v)) {
    SetAsFloat(*d);
  } else {
    const std::string& s = std::get<std::string>(v);
    // Bypasses SetAsString, which would turn an empty string into null.
    if (kind_ == FieldKind::Text)
      table_.d_->SetValueAt(index_, CheckedText(*this, s), this);
    else
      SetAsString(s);
  }
}

void Field::Clear() { table_.d_->SetValueAt(index_, Value{}, this); }

// Judges one character at a time, so "--5" can still be typed into an Integer field; SetAsString
// refuses it later.
bool Field::IsValidChar(char32_t c) const {
  const bool digit = c >= U'0' && c <= U'9';
  switch (kind_) {
    case FieldKind::Integer:
      return digit || c == U'+' || c == U'-';
    case FieldKind::Float:
    case FieldKind::Money:
      return digit || c == U'+' || c == U'-' || c == U'.' || c == U'e' || c == U'E';
    case FieldKind::Date:
      return digit || c == U'-' || c == U'/' || c == U'.' || c == U' ';
    default:
      return true;
  }
}

}  // namespace db
