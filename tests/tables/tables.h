// The sample tables and table files for the tests and the benchmarks, without Qt or
// GoogleTest: the samples' SQL read from samples/ (where their columns are written, once),
// SQL run on a table file and its rows read back, all through SQLite itself.
#pragma once

#include <string>
#include <vector>

namespace testtables {

// A sample is named by its file in samples/ without ".sql": "checkbk", "expenses", "income".
// Its whole SQL: the CREATE TABLE statement and the sample's rows.
std::string SampleSql(const std::string& sample);
// The sample's CREATE TABLE statement alone, ending in ';', so that a test's own rows can
// follow it.
std::string SampleSchema(const std::string& sample);

// Runs SQL on the table file (made when missing).
void Exec(const std::string& file, const std::string& sql);

// The three sample tables in `directory` (which must exist), with `rows` made-up rows in each:
// checkbook rows "Row i", bills "Bill i" every other one paid, the same income row `rows`
// times. For the benchmarks' large tables.
void MakeSampleTables(const std::string& directory, int rows);

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;
// The rows of a query on the table file, opened read-only; each value as text, "NULL" for an
// empty one.
Rows Query(const std::string& file, const std::string& sql);

// Every function here reports a failure by throwing std::runtime_error with SQLite's message
// and the SQL (or the sample file that could not be read).

}  // namespace testtables
