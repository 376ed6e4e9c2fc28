// Helpers for the dataset engine's tests: a temporary directory, table files made and read
// back with SQLite directly (the test tables library, its errors turned into test failures),
// and a data link that records what it is told.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

namespace dbtest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Runs SQL on a file (made if missing), failing the test on an error.
void Sql(const std::string& file, const std::string& sql);
// The rows of a query as text ("NULL" for empty), columns joined with '|'.
std::vector<std::string> Rows(const std::string& file, const std::string& sql);

// A link that records its notifications as short words.
class RecordingLink : public db::DataLink {
 public:
  std::vector<std::string> events;
  std::function<void()> onUpdateData;
  db::Field* focused = nullptr;
  void ActiveChanged() override { events.push_back("active"); }
  void EditingChanged() override { events.push_back("editing"); }
  void DataSetChanged() override { events.push_back("changed"); }
  void DataSetScrolled(int d) override { events.push_back("scrolled " + std::to_string(d)); }
  void RecordChanged(db::Field* f) override {
    events.push_back("record " + (f ? f->FieldName() : std::string("-")));
  }
  void UpdateData() override {
    events.push_back("update");
    if (onUpdateData) onUpdateData();
  }
  void FocusControl(db::Field& f) override {
    focused = &f;
    events.push_back("focus " + f.FieldName());
  }
};

// The expenses table with the samples' columns and four rows: Rent (paid), Electricity,
// Water (paid) and Phone (Paid empty).
std::string ExpensesSql();

}  // namespace dbtest
