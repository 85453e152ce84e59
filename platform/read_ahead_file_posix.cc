#include <sys/mman.h>
#include <unistd.h>

#include "platform/read_ahead_file.h"

namespace dorva::platform {

ReadAheadFile::~ReadAheadFile() {
  if (base_ != nullptr) ::munmap(base_, length_);
}

bool ReadAheadFile::TakeRegion() {
  const long page = ::sysconf(_SC_PAGESIZE);
  page_ = page > 0 ? static_cast<std::size_t>(page) : 4096;
  length_ = (capacity_ + 64) / page_ * page_ + page_;
  // Reserved only: a stream's limit is far more than it usually brings.
  void* region =
      ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) return false;
  base_ = static_cast<char*>(region);
  // Large pages, where the system has them, take most of the cost of
  // faulting the buffer in.
  ::madvise(base_, length_, MADV_HUGEPAGE);
  return true;
}

void ReadAheadFile::Release(std::size_t from, std::size_t n) { ::madvise(base_ + from, n, MADV_DONTNEED); }

}  // namespace dorva::platform
