// Tables opened on a thread of their own while the caller goes on: a form opens its tables
// this way and makes its widgets meanwhile, so that the start reads the table files while it
// waits for the font list or the session bus.
#pragma once

#include <exception>
#include <thread>
#include <vector>

namespace db {

class Table;

class TableOpening {
 public:
  // Starts opening `tables` in this order. Until Wait returns, nothing may use these tables
  // or any other table, nor bind a data control to them.
  explicit TableOpening(std::vector<Table*> tables);
  // Waits for the thread; an error it met is dropped (the caller is unwinding already).
  ~TableOpening();
  TableOpening(const TableOpening&) = delete;
  TableOpening& operator=(const TableOpening&) = delete;

  // Waits until the tables are open and rethrows the error of the first that failed; the
  // tables after it stay closed, as when they are opened one after the other.
  void Wait();

 private:
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace db
