// The filter expression of a table object, turned into an SQL condition.
//
// Accepted:
//   expr     := and { OR and }
//   and      := not { AND not }
//   not      := NOT not | '(' expr ')' | test
//   test     := operand [ op operand | IS [NOT] NULL ]   (a lone operand must be a logical column)
//   op       := = | <> | != | < | > | <= | >=
//   operand  := column | 'text' ('' for a quote) | number (optional '-') | TRUE | FALSE | NULL
//   column   := a word (letters, digits, '_', any non-ASCII byte) or "quoted" or [bracketed];
//               matched without regard to case
// Keywords (AND OR NOT IS TRUE FALSE NULL) are recognised in any case and are never columns;
// quote a column that has such a name.
//
// A constant compared with a column takes that column's kind: TRUE/FALSE are 1/0 against a
// logical or number column and the texts "1"/"0" against a text or date column; NULL is the
// empty value (= NULL and <> NULL test emptiness, any other comparison with NULL is false).
// Against an empty column every comparison is false except <>, which is true; the condition
// never yields SQL's unknown, so NOT and OR behave as two-valued logic.
// Options: foCaseInsensitive compares text columns with text constants without regard to
// (ASCII) case; without foNoPartialCompare a text constant ending in '*' matches the texts
// that begin with what precedes the '*'.
//
// The result is an SQL condition with '?' placeholders and the values to bind to them, in
// order; no text of the expression reaches the SQL other than through a bound value, and
// columns appear only as quoted identifiers of the table's own columns.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/value.h"

namespace db::detail {

struct FilterColumn {
  std::string name;    // as the table names it
  std::string quoted;  // the quoted identifier for SQL
  FieldKind kind;
};

struct CompiledFilter {
  std::string sql;
  std::vector<Value> params;
};

// A filter that cannot be compiled. `unknownField` is set (to the name as the expression
// writes it) when the expression names a column the table lacks.
class FilterError : public std::runtime_error {
 public:
  FilterError(std::string message, std::string unknownField = {})
      : std::runtime_error(std::move(message)), unknownField(std::move(unknownField)) {}
  std::string unknownField;
};

CompiledFilter CompileFilter(std::string_view expression, const std::vector<FilterColumn>& columns,
                             unsigned options);

}  // namespace db::detail
