/*
 * Opens tables in turn on a background thread and carries a failure back to the caller.
 */
#include "platform/db/opening.h"

#include <utility>

#include "platform/db/table.h"

namespace db {

TableOpening::TableOpening(std::vector<Table*> tables)
    : thread_([this, tables = std::move(tables)] {
        // An exception leaving the thread function would terminate the program, so it is kept for
        // Wait.
        try {
          for (Table* t : tables) t->Open();
        } catch (...) {
          error_ = std::current_exception();
        }
      }) {}

TableOpening::~TableOpening() {
  if (thread_.joinable()) thread_.join();
}

void TableOpening::Wait() {
  if (thread_.joinable()) thread_.join();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

}  // namespace db
