#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/interrupt.h"
#include "platform/output_file.h"

namespace dorva::platform {
namespace {

// A link to an existing file is followed: the file it names is replaced and
// the link kept, as writing to the link would.
std::string FollowLink(const std::string& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
  char* resolved = ::realpath(target.c_str(), nullptr);
  if (resolved == nullptr) return target;
  std::string path(resolved);
  std::free(resolved);
  return path;
}

// The temporary file's name keeps at most this much of the target's, so
// that the longest name a directory allows stays a valid target.
constexpr std::size_t kTempBaseLength = 200;

mode_t CreationMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool OutputFile::WriteAll(int fd, const char* p, std::size_t n, int& error) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (w == 0) {
      error = EIO;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

int OutputFile::Close(int fd) { return ::close(fd) == 0 ? 0 : errno; }

bool OutputFile::Open(const std::string& target, std::string& error) {
  Begin(target);
  if (target == "-") {
    fd_ = STDOUT_FILENO;
    owns_fd_ = false;
    return true;
  }
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  // Only a target that is not there yet may fail to be looked up: any other
  // failure (a name too long, a directory on the way that is a file) would
  // make the rename fail too, after the run.
  if (!exists && errno != ENOENT) {
    error = Failure("write", errno);
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
      error = Failure("write", errno);
      return false;
    }
    owns_fd_ = true;
    return true;
  }
  // A temporary file in the same directory, so that the rename stays
  // within one file system.
  target_ = FollowLink(target);
  const std::size_t slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string pattern = dir + "." + base.substr(0, kTempBaseLength) + ".dorva-XXXXXX";
  {
    SignalsHeld held;
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
      error = Failure("create", errno);
      return false;
    }
    slot_ = RegisterTempFile(pattern.c_str());
    temp_ = pattern;
  }
  owns_fd_ = true;
  if (slot_ < 0) {
    error = "cannot create " + name_ + ": path too long";
    Discard();
    return false;
  }
  ::fchmod(fd_, exists ? (st.st_mode & 07777) : CreationMode());
  return true;
}

bool OutputFile::Publish(std::string& error) {
  if (temp_.empty()) return true;
  SignalsHeld held;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error = Failure("write", errno);
    Discard();
    return false;
  }
  ForgetTempFile(slot_);
  slot_ = -1;
  temp_.clear();
  return true;
}

void OutputFile::Discard() {
  if (owns_fd_ && fd_ >= 0) ::close(fd_);
  owns_fd_ = false;
  fd_ = -1;
  if (!temp_.empty()) {
    SignalsHeld held;
    ::unlink(temp_.c_str());
    ForgetTempFile(slot_);
    slot_ = -1;
    temp_.clear();
  }
}

}  // namespace dorva::platform
