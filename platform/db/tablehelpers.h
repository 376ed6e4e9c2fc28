// Small helpers shared by the table object's source files (table*.cpp) only.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace db::detail {

constexpr int kStreamAfter = 1024;  // moves by Next in a row before a loop reads from a statement

// ASCII letters only, as the C locale's tolower, without its call per character: field
// lookups run once per row in the program's loops.
inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// A column's bit in a row's set of columns left out; tables of more columns read them all.
constexpr std::uint64_t Bit(std::size_t column) {
  return column < 64 ? std::uint64_t{1} << column : 0;
}

// Resets a statement when a read or write with it ends, so no lock outlives the call.
struct StmtGuard {
  sqlite3_stmt* st;
  ~StmtGuard() {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
};

}  // namespace db::detail
