// The buffering of an output and putting it in place, the same on every
// platform; opening is the platform's (output_file_posix.cc,
// output_file_windows.cc).
#include "platform/output_file.h"

#include <cstring>

#include "platform/interrupt.h"

namespace dorva::platform {

std::string OutputFile::Failure(std::string_view what, int error_number) const {
  return "cannot " + std::string(what) + " " + name_ + ": " + std::strerror(error_number);
}

void OutputFile::FlushBuffer() {
  if (used_ > 0 && error_ == 0) WriteAll(fd_, buffer_.data(), used_, error_);
  // Reset even after a failure, so the unwritten bytes are dropped and Write still finds room.
  used_ = 0;
}

void OutputFile::Write(std::string_view bytes) {
  // Flushing first keeps the bytes in order. With 1,000,000 of 1,048,576 bytes used, a write of
  // 100,000 exceeds the 48,576 left, so the buffer goes out and the new bytes start at 0; one as
  // large as the whole buffer skips the copy.
  if (bytes.size() > buffer_.size() - used_) FlushBuffer();
  if (bytes.size() >= buffer_.size()) {
    if (error_ == 0) WriteAll(fd_, bytes.data(), bytes.size(), error_);
    return;
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void OutputFile::StartWriteOut() {
  FlushBuffer();
  if (error_ == 0 && fd_ >= 0 && temp_.active()) StartWritingOut(fd_);
}

bool OutputFile::Finish(std::string& error) {
  FlushBuffer();
  // Standard output and a temporary file are not owned, so both stay open here; Publish still
  // needs the temporary.
  if (owns_fd_ && fd_ >= 0) {
    const int closed = Close(fd_);
    if (closed != 0 && error_ == 0) error_ = closed;
    fd_ = -1;
    owns_fd_ = false;
  }
  if (error_ != 0) {
    error = Failure("write", error_);
    return false;
  }
  return true;
}

bool OutputFile::PublishAll(std::span<OutputFile* const> group, std::string& error) {
  SignalsHeld held;
  std::string replaced;
  for (std::size_t i = 0; i < group.size(); ++i) {
    OutputFile& file = *group[i];
    // Asked before Publish, since a temporary put in place is no longer active.
    const bool renamed = file.temp_.active();
    if (!file.Publish(error)) {
      // Replace has already removed the failed file's own temporary, so only the later ones are
      // left.
      for (std::size_t j = i + 1; j < group.size(); ++j) group[j]->Discard();
      if (!replaced.empty()) error += "; already replaced: " + replaced;
      return false;
    }
    if (renamed) replaced += (replaced.empty() ? "" : ", ") + file.name_;
  }
  return true;
}

bool OutputFile::Publish(std::string& error) {
  if (!temp_.active()) return true;
  if (const int failed = temp_.Replace(); failed != 0) {
    error = Failure("write", failed);
    return false;
  }
  fd_ = -1;
  return true;
}

void OutputFile::Discard() {
  // A temporary's descriptor is not owned here: temp_ closes it, and closing it here too would
  // close it twice.
  if (owns_fd_ && fd_ >= 0) Close(fd_);
  owns_fd_ = false;
  fd_ = -1;
  temp_.Discard();
}

void OutputFile::Begin(const std::string& target) {
  target_ = target;
  name_ = target == "-" ? std::string("standard output") : target;
  buffer_.assign(kBlockSize, '\0');
  used_ = 0;
  error_ = 0;
}

}  // namespace dorva::platform
