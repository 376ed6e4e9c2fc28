// The process-wide registry of open table files: row locks as byte locks on one kept
// descriptor, and the write generation that tells other objects their rows may be stale.
#include "platform/db/fileshare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

namespace db::detail {
namespace {

// Row lock bytes start at 1 TiB, clear of SQLite's own lock bytes at 1 GiB. Row ids are
// folded into 2^61 bytes; two rows folding onto one byte only make a lock look taken.
constexpr off_t kLockBase = off_t{1} << 40;
constexpr std::uint64_t kLockSpan = std::uint64_t{1} << 61;

off_t LockOffset(std::int64_t rowid) {
  return kLockBase + static_cast<off_t>(static_cast<std::uint64_t>(rowid) & (kLockSpan - 1));
}

struct Key {
  dev_t dev;
  ino_t ino;
  bool operator<(const Key& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

std::map<Key, std::weak_ptr<FileShare>>& Registry() {
  static std::map<Key, std::weak_ptr<FileShare>> registry;
  return registry;
}

}  // namespace

std::shared_ptr<FileShare> FileShare::For(const std::string& path, bool writable) {
  int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return nullptr;
  }
  auto& registry = Registry();
  const Key key{st.st_dev, st.st_ino};
  if (auto it = registry.find(key); it != registry.end()) {
    if (auto existing = it->second.lock()) {
      // Keep the entry's descriptor; if it was opened read-only and this one may write,
      // take the new one so that locks can be written (a read-only one holds none).
      if (writable && existing->locks_.empty() &&
          (::fcntl(existing->fd_, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        std::swap(existing->fd_, fd);
      }
      ::close(fd);
      return existing;
    }
  }
  std::shared_ptr<FileShare> share(new FileShare(fd, st.st_dev, st.st_ino));
  registry[key] = share;
  return share;
}

FileShare::~FileShare() {
  auto& registry = Registry();
  if (auto it = registry.find(Key{dev_, ino_}); it != registry.end() && it->second.expired()) {
    registry.erase(it);
  }
  ::close(fd_);
}

bool FileShare::LockByte(std::int64_t rowid, bool lock) {
  struct flock fl {};
  fl.l_type = lock ? F_WRLCK : F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = LockOffset(rowid);
  fl.l_len = 1;
  fl.l_pid = 0;
  return ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
}

bool FileShare::LockRow(std::int64_t rowid) {
  if (auto it = locks_.find(rowid); it != locks_.end()) {
    ++it->second;
    return true;
  }
  if (!LockByte(rowid, true)) return false;
  locks_[rowid] = 1;
  return true;
}

void FileShare::UnlockRow(std::int64_t rowid) {
  auto it = locks_.find(rowid);
  if (it == locks_.end()) return;
  if (--it->second > 0) return;
  locks_.erase(it);
  LockByte(rowid, false);
}

bool FileShare::OthersHoldRowLocks() const {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase;
  fl.l_len = static_cast<off_t>(kLockSpan);
  fl.l_pid = 0;
  if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) return true;  // cannot tell: assume busy
  return fl.l_type != F_UNLCK;
}

void FileShare::AddMember(Member* m) { members_.push_back(m); }

void FileShare::RemoveMember(Member* m) {
  members_.erase(std::remove(members_.begin(), members_.end(), m), members_.end());
}

void FileShare::EndOpenReads() {
  // Every read ends: one whose row is lost on the way ends too, and the write goes ahead.
  for (Member* m : members_) {
    try {
      m->EndOpenRead();
    } catch (const std::exception&) {
    }
  }
}

void FileShare::Renumbered(const Renumber& renumber) {
  // Every new byte is taken before any old one is let go: a row may move onto the old id of
  // another locked row, whose byte must then stay locked.
  std::map<std::int64_t, int> moved;
  for (const auto& [rowid, count] : locks_) moved[renumber(rowid).value_or(rowid)] += count;
  for (const auto& [rowid, count] : moved) LockByte(rowid, true);
  for (const auto& [rowid, count] : locks_)
    if (!moved.count(rowid)) LockByte(rowid, false);
  locks_ = std::move(moved);
  ++generation_;
  for (Member* m : members_) m->RowidsRenumbered(renumber);
}

}  // namespace db::detail
