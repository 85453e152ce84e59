/*
 * Wraps one POSIX descriptor for reading. Named files and standard input both end in Adopt, which
 * turns directories away and settles whether later reads go by offset or run on from the current
 * position; a scratch file skips Adopt and borrows its descriptor from a TempFile. ReadAt may
 * return fewer bytes than asked, while ReadFully and Append loop until the whole count is moved or
 * a call fails.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/input_file.h"
#include "platform/temp_file.h"

namespace dorva::platform {

InputFile::InputFile() = default;

InputFile::~InputFile() {
  // A scratch descriptor belongs to its TempFile; closing it here too would close the same number
  // twice.
  if (handle_ >= 0 && scratch_ == nullptr) ::close(static_cast<int>(handle_));
}

bool InputFile::OpenScratch(std::string& error) {
  const char* dir = std::getenv("TMPDIR");
  const std::string target = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/dorva-stream";
  scratch_ = std::make_unique<TempFile>();
  if (const int failed = scratch_->Create(target, TempFile::kUnnamed); failed != 0) {
    scratch_.reset();
    error = "cannot keep a copy in " + target.substr(0, target.rfind('/')) + ": " + std::strerror(failed);
    return false;
  }
  handle_ = scratch_->fd();
  regular_ = true;
  size_ = 0;
  return true;
}

bool InputFile::OpenNamed(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  return Adopt(fd, false, error);
}

bool InputFile::OpenStandardInput(std::string& error) {
  // A duplicate, so that the destructor closes this copy and leaves descriptor 0 open.
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  return Adopt(fd, true, error);
}

bool InputFile::Adopt(std::intptr_t handle, bool standing, std::string& error) {
  const int fd = static_cast<int>(handle);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    error = "is a directory";
    return false;
  }
  handle_ = fd;
  // The duplicate shares its position with descriptor 0, so bytes already consumed there show as a
  // nonzero offset.
  regular_ = S_ISREG(st.st_mode) && (!standing || ::lseek(fd, 0, SEEK_CUR) == 0);
  size_ = regular_ ? static_cast<std::size_t>(st.st_size) : 0;
  return true;
}

std::ptrdiff_t InputFile::ReadAt(std::size_t offset, char* to, std::size_t n) {
  const int fd = static_cast<int>(handle_);
  for (;;) {
    const ssize_t got = regular_ ? ::pread(fd, to, n, static_cast<off_t>(offset)) : ::read(fd, to, n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error_ = std::strerror(errno);
    return got;
  }
}

bool InputFile::ReadFully(std::size_t offset, char* to, std::size_t n) const {
  while (n > 0) {
    const ssize_t got = ::pread(static_cast<int>(handle_), to, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    const auto k = static_cast<std::size_t>(got);
    to += k;
    offset += k;
    n -= k;
  }
  return true;
}

bool InputFile::Append(const char* from, std::size_t n) {
  while (n > 0) {
    // With size_ 10 and n 8, a short write of 5 makes size_ 15, and the remaining 3 bytes go
    // there.
    const ssize_t put = ::pwrite(static_cast<int>(handle_), from, n, static_cast<off_t>(size_));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write of 0 bytes sets no errno, so EIO gives the reason.
      error_ = std::strerror(put < 0 ? errno : EIO);
      return false;
    }
    const auto k = static_cast<std::size_t>(put);
    from += k;
    size_ += k;
    n -= k;
  }
  return true;
}

}  // namespace dorva::platform
