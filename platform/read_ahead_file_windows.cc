// The read-ahead buffer on Windows: the region is reserved whole and
// committed as reading goes on; what lies behind the reader is decommitted,
// and reads as zero again should it be committed anew.
#include <windows.h>

#include "platform/read_ahead_file.h"

namespace dorva::platform {

ReadAheadFile::~ReadAheadFile() {
  if (base_ != nullptr) ::VirtualFree(base_, 0, MEM_RELEASE);
}

bool ReadAheadFile::TakeRegion() {
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  page_ = info.dwPageSize > 0 ? info.dwPageSize : 4096;
  // A stream's scratch copy refuses more than the 32-bit program reads at
  // most (input_file_windows.cc): a larger region would only fail.
  if (copy_ != nullptr && capacity_ > (std::size_t{512} << 20) + 1) capacity_ = (std::size_t{512} << 20) + 1;
  length_ = (capacity_ + 64) / page_ * page_ + page_;
  void* region = ::VirtualAlloc(nullptr, length_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (region == nullptr) return false;
  base_ = static_cast<char*>(region);
  return true;
}

void ReadAheadFile::Release(std::size_t from, std::size_t n) {
  ::VirtualFree(base_ + from, n, MEM_DECOMMIT);
  ::VirtualAlloc(base_ + from, n, MEM_COMMIT, PAGE_READWRITE);
}

}  // namespace dorva::platform
