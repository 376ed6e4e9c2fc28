// DataSource binds data-aware controls to a table object; DataLink is the control's end.
// The table object tells every link of every data source over it of each change of row,
// state and value, and asks them to hand over text still being typed before it posts.
#pragma once

#include <string>
#include <vector>

namespace db {

class Field;
class Table;
class DataLink;

class DataSource {
 public:
  explicit DataSource(std::string name = {});
  ~DataSource();
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  const std::string& Name() const { return name_; }
  Table* DataSet() const { return table_; }
  void SetDataSet(Table* table);
  // Typing into a bound control puts a browsing table object into edit state (default on).
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool on) { autoEdit_ = on; }
  // What a control calls before it changes a field: Edit on the table object when AutoEdit
  // is on and it is browsing (Edit itself inserts on a table that shows no rows).
  void Edit();

  const std::vector<DataLink*>& Links() const { return links_; }

 private:
  friend class DataLink;
  friend class Table;
  std::string name_;
  Table* table_ = nullptr;
  bool autoEdit_ = true;
  std::vector<DataLink*> links_;
};

class DataLink {
 public:
  DataLink() = default;
  virtual ~DataLink();
  DataLink(const DataLink&) = delete;
  DataLink& operator=(const DataLink&) = delete;

  DataSource* Source() const { return source_; }
  void SetSource(DataSource* source);
  Table* DataSet() const;
  bool Active() const;  // bound to an open table object

  // Notifications, all on the one thread, after the table object's state has changed.
  virtual void ActiveChanged() {}   // opened or closed
  virtual void EditingChanged() {}  // browse <-> edit/insert
  virtual void DataSetChanged() {}  // rows read again, a row inserted, posted, deleted
  virtual void DataSetScrolled(int /*distance*/) {}  // the cursor moved by that many rows
  virtual void RecordChanged(Field* /*field*/) {}    // a value of the pending row changed
  // Before a post (and before a move posts): move text still being typed into its field.
  // May throw when the field refuses the text; the post then does not happen.
  virtual void UpdateData() {}
  // The required-field check failed on this field: select it (a grid's column, an edit box).
  virtual void FocusControl(Field& /*field*/) {}

 private:
  DataSource* source_ = nullptr;
};

}  // namespace db
