/*
 * Reads a file through one descriptor, which Open stores and the destructor closes. ReadAt and
 * ReadFully use pread, which takes its own offset and leaves the file position alone, while
 * ReadAll uses read and moves that position to the end. Reads interrupted by a signal are
 * repeated.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/input_file.h"

namespace dorva::platform {

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool InputFile::Open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // A directory can be opened with O_RDONLY, so it is refused here. handle_ is not set yet, so fd
  // must be closed by hand.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    error = "is a directory";
    return false;
  }
  handle_ = fd;
  regular_ = S_ISREG(st.st_mode);
  size_ = regular_ ? static_cast<std::size_t>(st.st_size) : 0;
  return true;
}

std::ptrdiff_t InputFile::ReadAt(std::size_t offset, char* to, std::size_t n) {
  for (;;) {
    const ssize_t got = ::pread(static_cast<int>(handle_), to, n, static_cast<off_t>(offset));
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
    // A short read is continued: with n at 10 and 4 bytes got, the next call asks for 6 at offset
    // + 4.
    const auto k = static_cast<std::size_t>(got);
    to += k;
    offset += k;
    n -= k;
  }
  return true;
}

bool InputFile::ReadAll(std::string& out, std::string& error) {
  std::vector<char> block(std::size_t{1} << 18);
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = std::strerror(errno);
      error = "cannot read: " + error_;
      return false;
    }
    if (n == 0) return true;
    out.append(block.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace dorva::platform
