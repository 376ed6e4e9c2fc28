// Data sources and data links: the wiring between a table object and its controls.
#include "platform/db/datasource.h"

#include <algorithm>

#include "platform/db/table.h"

namespace db {

// Each DataLink is listed in the links_ of the source it points at, and both ends are updated
// together, so either side may be destroyed first. A table change reaches the controls through
// ActiveChanged on those links.
DataSource::DataSource(std::string name) : name_(std::move(name)) {}

DataSource::~DataSource() {
  if (table_) table_->DetachSource(this);
  while (!links_.empty()) links_.back()->SetSource(nullptr);
}

void DataSource::SetDataSet(Table* table) {
  if (table == table_) return;
  Table* old = table_;
  table_ = table;
  if (old) old->DetachSource(this);
  if (table) table->AttachSource(this);
  // Walks by index because a link may attach or detach others while being told, which would
  // invalidate an iterator.
  for (std::size_t i = 0; i < links_.size(); ++i) links_[i]->ActiveChanged();
}

void DataSource::Edit() {
  if (table_ && autoEdit_ && table_->State() == DataSetState::Browse) table_->Edit();
}

DataLink::~DataLink() {
  if (source_) {
    auto& links = source_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
}

void DataLink::SetSource(DataSource* source) {
  if (source == source_) return;
  // Taken before source_ changes; moving between two open tables leaves it equal, so ActiveChanged
  // is not called.
  const bool was = Active();
  if (source_) {
    auto& links = source_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
  source_ = source;
  if (source_) source_->links_.push_back(this);
  if (was != Active()) ActiveChanged();
}

Table* DataLink::DataSet() const { return source_ ? source_->table_ : nullptr; }

bool DataLink::Active() const {
  Table* t = DataSet();
  return t && t->Active();
}

}  // namespace db
