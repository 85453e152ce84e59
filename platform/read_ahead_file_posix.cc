#include <sys/mman.h>
#include <unistd.h>

#include "platform/read_ahead_file.h"

namespace dorva::platform {

ReadAheadFile::~ReadAheadFile() {
  if (base_ != nullptr) ::munmap(base_, length_);
}

bool ReadAheadFile::Open(InputFile& file) {
  const long page = ::sysconf(_SC_PAGESIZE);
  page_ = page > 0 ? static_cast<std::size_t>(page) : 4096;
  file_ = &file;
  capacity_ = file.size();
  length_ = (capacity_ + 64) / page_ * page_ + page_;
  void* region = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return false;
  base_ = static_cast<char*>(region);
  // Large pages, where the system has them, take most of the cost of
  // faulting the buffer in.
  ::madvise(base_, length_, MADV_HUGEPAGE);
  ReadUpTo(kStep);
  return true;
}

const char* ReadAheadFile::ReadOn(const char* at) {
  const auto offset = static_cast<std::size_t>(at - base_);
  if (!end_ && offset + kAhead > loaded_) ReadUpTo(offset + kAhead + kStep);
  if (offset > released_ + kStep + kAhead) {
    const std::size_t upto = (offset - kAhead) / page_ * page_;
    Release(released_, upto - released_);
    released_ = upto;
  }
  return end_ ? base_ + length_ : base_ + (loaded_ - kAhead / 2);
}

void ReadAheadFile::ReadWhole() {
  Release(0, length_);
  loaded_ = 0;
  released_ = 0;
  end_ = false;
  error_.clear();
  ReadUpTo(capacity_);
}

void ReadAheadFile::Release(std::size_t from, std::size_t n) { ::madvise(base_ + from, n, MADV_DONTNEED); }

void ReadAheadFile::ReadUpTo(std::size_t target) {
  if (target > capacity_) target = capacity_;
  while (loaded_ < target) {
    const std::ptrdiff_t n = file_->ReadAt(loaded_, base_ + loaded_, target - loaded_);
    if (n <= 0) {
      if (n < 0) error_ = file_->error();
      end_ = true;
      return;
    }
    loaded_ += static_cast<std::size_t>(n);
  }
  if (loaded_ == capacity_) end_ = true;
}

}  // namespace dorva::platform
