// A field value as the storage holds it.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace db {

// How a column's declared type is read and shown. Declared types map as follows:
// LOGICAL/BOOLEAN -> Logical (stored 0/1); CURRENCY/MONEY -> Money (a floating column shown
// in the user's currency format); DATE -> Date (ISO "YYYY-MM-DD" text);
// INTEGER/SMALLINT/LONG -> Integer; REAL/FLOAT/DOUBLE/NUMBER/NUMERIC -> Float;
// TEXT/CHAR(n)/VARCHAR(n)/ALPHA(n) -> Text of at most n characters (0: no limit).
enum class FieldKind { Text, Integer, Float, Money, Logical, Date };

// Empty (SQL NULL), an integer (Integer, Logical 0/1), a floating value (Float, Money) or
// text (Text, Date).
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

}  // namespace db
