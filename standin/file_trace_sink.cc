#include "standin/file_trace_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dorva::standin {

void FileTraceSink::WriteLine(std::string_view line) {
  if (error_ != 0) return;
  // A line and its line feed that fit in the block's room (every trace
  // line, but for the one that fills a block) are one copy.
  if (line.size() < kBlockSize - used_) {
    std::memcpy(block_.get() + used_, line.data(), line.size());
    used_ += line.size();
    block_[used_++] = '\n';
    return;
  }
  Put(line.data(), line.size());
  Put("\n", 1);
}

void FileTraceSink::Put(const char* p, std::size_t n) {
  while (n > 0 && error_ == 0) {
    const std::size_t room = kBlockSize - used_;
    const std::size_t k = n < room ? n : room;
    std::memcpy(block_.get() + used_, p, k);
    used_ += k;
    p += k;
    n -= k;
    if (used_ == kBlockSize) {
      WriteAll(block_.get(), used_);
      used_ = 0;
    }
  }
}

void FileTraceSink::WriteAll(const char* p, std::size_t left) {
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
}

bool FileTraceSink::Flush() {
  WriteAll(block_.get(), used_);
  used_ = 0;
  return ok();
}

}  // namespace dorva::standin
