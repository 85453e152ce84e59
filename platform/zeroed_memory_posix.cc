/*
 * Maps private anonymous pages, which the kernel supplies zeroed, and unmaps them on destruction.
 */
#include <sys/mman.h>

#include <new>

#include "platform/zeroed_memory.h"

namespace dorva::platform {

ZeroedMemory::ZeroedMemory(std::size_t bytes) {
  // mmap refuses a length of 0; data_ stays null and the destructor unmaps nothing.
  if (bytes == 0) return;
  void* region = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
  ::madvise(region, bytes, MADV_HUGEPAGE);
#endif
  data_ = region;
  size_ = bytes;
}

ZeroedMemory::~ZeroedMemory() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

}  // namespace dorva::platform
