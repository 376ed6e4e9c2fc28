// A field of a table object: one column of the table file, seen through the table object's
// current row (or its pending row while it edits or inserts).
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/value.h"

namespace db {

class Table;

class Field {
 public:
  Field(Table& table, int index, std::string name, FieldKind kind, int size, bool required);
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  Table& DataSet() const { return table_; }
  int Index() const { return index_; }  // position in the file's column order
  const std::string& FieldName() const { return name_; }
  const std::string& DisplayName() const { return name_; }
  FieldKind Kind() const { return kind_; }
  int Size() const { return size_; }           // Text: the most characters; else 0
  bool Required() const { return required_; }  // NOT NULL in the table file

  // Reading. A table object that shows no rows (and holds no pending row) reads every field
  // as empty.
  Value AsValue() const;
  bool IsNull() const;
  // Text as stored; Logical "True"/"False"; Integer in decimal digits; Float and Money in the
  // general number form with '.'; Date "YYYY-MM-DD"; empty as "".
  std::string AsString() const;
  // Numbers as they are; Logical 1/0; empty as 0; Text parsed with '.' as decimal point
  // (EConvertError "'abc' is not a valid floating point value" when it is no number);
  // Date as days since 1899-12-30.
  double AsFloat() const;
  // AsFloat times 10000 in extended precision, rounded to nearest, ties to even; beyond the
  // signed 64-bit range core::EInvalidOp.
  std::int64_t AsCurrency() const;
  bool AsBoolean() const;

  // Writing: only while the table object edits or inserts, else EDatabaseError
  // "<table>: Dataset not in edit or insert mode". A value the field cannot hold (text in a
  // number field, "maybe" in a logical one, an impossible date, too long a text) is refused
  // with core::EConvertError or EDatabaseError and the pending row keeps its old value.
  // Every accepted write marks the pending row changed and tells the bound controls.
  // Text is parsed as the kind reads ('.' decimal point; "True"/"False" in any case, also
  // "T"/"F"; "YYYY-MM-DD"); empty text clears the field.
  void SetAsString(const std::string& text);
  void SetAsFloat(double v);
  // Stores count / 10000, worked out in extended precision, in the column's own type (a
  // floating column gets the quotient rounded to 64-bit floating point).
  void SetAsCurrency(std::int64_t count);
  void SetAsBoolean(bool v);
  void SetValue(const Value& v);
  void Clear();

  // Whether a typed character can be part of this field's text at all (digits, sign,
  // decimal point and exponent for numbers; anything for text). Controls beep on the rest.
  bool IsValidChar(char32_t c) const;

 private:
  Table& table_;
  int index_;
  std::string name_;
  FieldKind kind_;
  int size_;
  bool required_;
};

}  // namespace db
