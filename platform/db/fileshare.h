// Process-wide registry of open table files: one entry per file (device and inode), shared
// by every table object of this process over that file.
//
// It holds the row locks. A row lock is an open-file-description lock (F_OFD_SETLK) on one
// byte of the table file, far above the bytes SQLite locks itself. Such locks belong to the
// one descriptor the registry keeps open, not to whichever descriptor of the process is
// closed next (plain POSIX locks are dropped when any descriptor of the file closes, which
// SQLite does whenever a connection closes), and the kernel drops them when the process
// dies. Locks are counted per row, so two table objects of one process never block each
// other.
//
// It also carries a generation number that every write through any table object of the
// process raises, so that the others know their buffered rows may be stale.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace db::detail {

class FileShare {
 public:
  // A renumbering of rows: the new row id of an old one, or nothing for a row it left alone.
  using Renumber = std::function<std::optional<std::int64_t>(std::int64_t)>;

  // Someone whose buffered row ids must follow when rows are renumbered.
  class Member {
   public:
    virtual ~Member() = default;
    virtual void RowidsRenumbered(const Renumber& renumber) = 0;
    // A write is about to begin: end any read kept open on the file, which would block it.
    virtual void EndOpenRead() = 0;
  };

  // The entry for the file at `path`, made on first use. Throws nothing; returns nullptr when
  // the file cannot be opened (the caller reports that in its own words).
  static std::shared_ptr<FileShare> For(const std::string& path, bool writable);
  ~FileShare();
  FileShare(const FileShare&) = delete;
  FileShare& operator=(const FileShare&) = delete;

  // False when another process holds the row's lock. Counted: each true needs an Unlock.
  bool LockRow(std::int64_t rowid);
  void UnlockRow(std::int64_t rowid);
  // Whether another process holds any row lock on this file.
  bool OthersHoldRowLocks() const;

  std::uint64_t Generation() const { return generation_; }
  void Bump() { ++generation_; }

  void AddMember(Member* m);
  void RemoveMember(Member* m);
  // Before a write through any member: every member ends the read it keeps open.
  void EndOpenReads();
  // Rows were renumbered: move this process's locks with them and tell the members.
  void Renumbered(const Renumber& renumber);

 private:
  FileShare(int fd, dev_t dev, ino_t ino) : fd_(fd), dev_(dev), ino_(ino) {}
  bool LockByte(std::int64_t rowid, bool lock);

  int fd_;
  dev_t dev_;
  ino_t ino_;
  std::uint64_t generation_ = 1;
  std::map<std::int64_t, int> locks_;
  std::vector<Member*> members_;
};

}  // namespace db::detail
