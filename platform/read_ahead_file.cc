// How the read-ahead buffer follows its reader, the same on every platform;
// taking the region and giving pages back are the platform's
// (read_ahead_file_posix.cc, read_ahead_file_windows.cc).
#include "platform/read_ahead_file.h"

namespace dorva::platform {

bool ReadAheadFile::Open(InputFile& file) {
  file_ = &file;
  capacity_ = file.size();
  if (!TakeRegion()) return false;
  ReadUpTo(kStep);
  return true;
}

bool ReadAheadFile::OpenStream(InputFile& stream, std::size_t limit, InputFile& copy) {
  file_ = &stream;
  copy_ = &copy;
  // The extra byte lets a stream longer than the limit show itself; for the largest possible limit
  // the sum wraps to 0, refused below.
  capacity_ = limit + 1;
  if (capacity_ == 0 || !TakeRegion()) return false;
  ReadUpTo(kStep);
  return true;
}

const char* ReadAheadFile::ReadOn(const char* at) {
  const auto offset = static_cast<std::size_t>(at - base_);
  // After a first step of 16 MiB the next call is due at 12: 12 + 8 exceeds 16, so reading goes on
  // to 36 and the call after that is due at 32.
  if (!end_ && offset + kAhead > loaded_) ReadUpTo(offset + kAhead + kStep);
  if (offset > released_ + kStep + kAhead) {
    // Rounded down to a page, as Release needs. At 32 MiB this gives back the first 24 and keeps 8
    // behind the reader.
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

void ReadAheadFile::ReadUpTo(std::size_t target) {
  if (target > capacity_) target = capacity_;
  while (loaded_ < target) {
    const std::ptrdiff_t n = file_->ReadAt(loaded_, base_ + loaded_, target - loaded_);
    if (n <= 0) {
      if (n < 0) error_ = file_->error();
      end_ = true;
      return;
    }
    if (copy_ != nullptr && !copy_->Append(base_ + loaded_, static_cast<std::size_t>(n))) {
      error_ = copy_->error();
      end_ = true;
      return;
    }
    loaded_ += static_cast<std::size_t>(n);
  }
  // A full buffer ends the reading without another read, so bytes added to a file since it was
  // opened are left out.
  if (loaded_ == capacity_) end_ = true;
}

}  // namespace dorva::platform
