// Temporary files on POSIX. Unnamed (O_TMPFILE) where the kernel and the
// file system allow and /proc/self/fd can name the descriptor to link it;
// else named, with an open-file-description lock on one byte far past any
// content (so that it meets no lock a database engine takes) held for the
// file's life: a temporary nobody holds locked is stale.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/interrupt.h"
#include "platform/temp_file.h"

namespace dorva::platform {
namespace {

constexpr off_t kLockByte = off_t{1} << 62;

// A write lock for the creator (waiting for a scanner's short hold), a read
// lock, never waiting, for the scanner. 0 or errno.
int Lock(int fd, short type, bool wait) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = kLockByte;
  l.l_len = 1;
  int cmd = wait ? F_OFD_SETLKW : F_OFD_SETLK;
  while (::fcntl(fd, cmd, &l) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

bool SameFile(int fd, const std::string& path) {
  struct stat a {
  }, b{};
  return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

std::string RandomLetters() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[kTempLetters] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    const unsigned long long v = static_cast<unsigned long long>(::getpid()) * 2654435761u + ++counter;
    for (std::size_t i = 0; i < kTempLetters; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  }
  std::string s(kTempLetters, 'x');
  for (std::size_t i = 0; i < kTempLetters; ++i) s[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
  return s;
}

// Removes `path` (and the companions an engine leaves beside it) when no
// live creator holds it: the read lock is granted only then. A file that
// cannot be opened (another user's) or locked (a file system without
// locks) is left alone.
void RemoveIfStale(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Lock(fd, F_RDLCK, false) == 0 && SameFile(fd, path)) {
    ::unlink(path.c_str());
    for (const char* c : kTempCompanions) ::unlink((path + c).c_str());
  }
  ::close(fd);
}

// Removes the stale temporaries of the target `base` in `dir`.
void RemoveStale(const std::string& dir, const std::string& base) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return;
  const std::string prefix = TempPrefix(base);
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() == prefix.size() + kTempLetters && name.compare(0, prefix.size(), prefix) == 0)
      RemoveIfStale(dir + name);
  }
  ::closedir(d);
}

bool ProcNamesDescriptors() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

// Gives the unnamed file at `fd` the name `path`: through /proc (any
// user), else through AT_EMPTY_PATH (privileged). 0 or errno.
int LinkUnnamed(int fd, const std::string& path) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int first = errno;
  if (first == EEXIST) return first;
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return first;
}

}  // namespace

int TempFile::Create(const std::string& target, Kind kind) {
  Discard();
  target_ = target;
  const auto [dir, base] = SplitTarget(target, "/");
  RemoveStale(dir, base);
  if (kind == kUnnamed && ProcNamesDescriptors()) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Locked too: held while the file has a name on its way into place.
      Lock(fd, F_WRLCK, true);
      fd_ = fd;
      return 0;
    }
    // No O_TMPFILE in this kernel (a directory opened for writing) or this
    // file system: named then.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
  const std::string prefix = dir + TempPrefix(base);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = prefix + RandomLetters();
    SignalsHeld held;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    // A scanner that opened the file before the lock was taken may have
    // removed it: then it is no longer this name's, and another is tried.
    const int locked = Lock(fd, F_WRLCK, true);
    if (locked == 0 && !SameFile(fd, path)) {
      ::close(fd);
      continue;
    }
    return Named(std::move(path), fd);
  }
  return EEXIST;
}

int TempFile::CloseFd() {
  if (fd_ < 0) return 0;
  const int closed = ::close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  return closed;
}

int TempFile::Replace() {
  if (fd_ < 0) return EBADF;
  int replaced = -1;
  SignalsHeld held;
  if (path_.empty()) {
    // The file replaced is freed as its last reference goes: held open
    // here, that is once the rename is done, so that the instant the new
    // file has a name of its own stays short.
    replaced = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A file system that writes out a file renamed over another (ext4's
    // auto_da_alloc) does so in the rename: started here instead.
    if (replaced >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    // Named only for the instant of the rename, registered meanwhile.
    const auto [dir, base] = SplitTarget(target_, "/");
    const std::string prefix = dir + TempPrefix(base);
    int linked = EEXIST;
    for (int attempt = 0; attempt < 100 && linked == EEXIST; ++attempt) {
      path_ = prefix + RandomLetters();
      linked = LinkUnnamed(fd_, path_);
    }
    if (linked != 0) {
      path_.clear();
      CloseFd();
      return linked;
    }
    slot_ = RegisterTempFile(path_.c_str());
  }
  const int renamed = ::rename(path_.c_str(), target_.c_str()) == 0 ? 0 : errno;
  if (replaced >= 0) ::close(replaced);
  if (renamed != 0) {
    Discard();
    return renamed;
  }
  Forget();
  return CloseFd();
}

int TempFile::PlaceNew() {
  if (fd_ < 0) return EBADF;
  SignalsHeld held;
  if (path_.empty()) {
    if (const int linked = LinkUnnamed(fd_, target_); linked != 0) return linked;
    return CloseFd();
  }
  if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: a second name, which
    // fails when the target exists, then the temporary name dropped.
    if (::link(path_.c_str(), target_.c_str()) != 0) return errno;
    ::unlink(path_.c_str());
  }
  Forget();
  return CloseFd();
}

void TempFile::Discard() {
  if (fd_ < 0 && path_.empty()) return;
  SignalsHeld held;
  if (!path_.empty()) ::unlink(path_.c_str());
  Forget();
  CloseFd();
}

}  // namespace dorva::platform
