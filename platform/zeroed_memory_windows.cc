// Committed pages read as zero and are made when first touched; large pages
// would need a privilege that ordinary accounts do not have.
#include <windows.h>

#include <new>

#include "platform/zeroed_memory.h"

namespace dorva::platform {

ZeroedMemory::ZeroedMemory(std::size_t bytes) {
  if (bytes == 0) return;
  void* region = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (region == nullptr) throw std::bad_alloc();
  data_ = region;
  size_ = bytes;
}

ZeroedMemory::~ZeroedMemory() {
  if (data_ != nullptr) ::VirtualFree(data_, 0, MEM_RELEASE);
}

}  // namespace dorva::platform
