#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/output_file.h"
#include "platform/protected_links.h"

namespace dorva::platform {
namespace {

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

void OutputFile::StartWritingOut(int fd) { ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

bool OutputFile::Open(const std::string& target, std::string& error) {
  Begin(target);
  if (target == "-") {
    fd_ = STDOUT_FILENO;
    owns_fd_ = false;
    return true;
  }
  // A link to an existing file is followed, under the rule of
  // protected_links.h: the file it names is replaced and the link kept, as
  // writing to the link would.
  std::string refusal;
  if (!FollowOutputLinks(target, target_, refusal)) {
    error = "cannot write " + name_ + ": " + refusal;
    return false;
  }
  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  // Only a target that is not there yet may fail to be looked up: any other
  // failure (a name too long, a directory on the way that is a file) would
  // make the rename fail too, after the run.
  if (!exists && errno != ENOENT) {
    error = Failure("write", errno);
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
      error = Failure("write", errno);
      return false;
    }
    owns_fd_ = true;
    return true;
  }
  // A temporary file in the same directory, so that putting it in place
  // stays within one file system.
  if (const int failed = temp_.Create(target_, TempFile::kUnnamed); failed != 0) {
    error = Failure("create", failed);
    return false;
  }
  fd_ = temp_.fd();
  ::fchmod(fd_, exists ? (st.st_mode & 07777) : CreationMode());
  return true;
}

}  // namespace dorva::platform
