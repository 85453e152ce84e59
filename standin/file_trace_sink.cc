#include "standin/file_trace_sink.h"

#include <unistd.h>

#include <cerrno>

namespace dorva::standin {

void FileTraceSink::WriteLine(std::string_view line) {
  if (error_ != 0) return;
  buffer_.append(line);
  buffer_.push_back('\n');
  if (buffer_.size() >= kBlockSize) Flush();
}

bool FileTraceSink::Flush() {
  const char* p = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0 && error_ == 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno != EINTR) error_ = errno;
      continue;
    }
    if (n == 0) {
      error_ = EIO;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return ok();
}

}  // namespace dorva::standin
