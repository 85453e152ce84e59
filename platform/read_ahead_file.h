// read_ahead_file.h: a regular file read into memory ahead of its reader,
// in large steps, and given back behind it, so that a large file is never
// held whole. Used by the scenario loader, from one thread.
//
// The buffer is one region as large as the file, of which only the part
// around the reading is ever resident; the bytes not yet read are zero, so
// the text always ends in a NUL there, where SIMD scans (which look up to
// 15 bytes ahead) still find memory. A file cut short while it is read
// simply ends early.
//
// A stream (a pipe, a device) is read the same way up to a limit, each
// step copied to a scratch file (InputFile::OpenScratch) as it is read, so
// that its reader can stop at the stream's first invalid byte without
// having read the rest, and what lies behind it can still be read again.
#ifndef DORVA_PLATFORM_READ_AHEAD_FILE_H_
#define DORVA_PLATFORM_READ_AHEAD_FILE_H_

#include <cstddef>
#include <string>

#include "platform/input_file.h"

namespace dorva::platform {

class ReadAheadFile {
 public:
  static constexpr std::size_t kAhead = std::size_t{8} << 20;  // kept read ahead of the reader
  static constexpr std::size_t kStep = std::size_t{16} << 20;  // read at a time

  ReadAheadFile() = default;
  ~ReadAheadFile();
  ReadAheadFile(const ReadAheadFile&) = delete;
  ReadAheadFile& operator=(const ReadAheadFile&) = delete;

  // Takes the buffer for `file` (a regular file, kept open by the caller
  // while this is used) and reads its first step. False when no buffer
  // could be had.
  bool Open(InputFile& file);
  // Takes a buffer of `limit` + 1 bytes for `stream` (anything but a
  // regular file) and reads its first step, copying every byte read to
  // `copy` (a scratch file). More than `limit` bytes read means the stream
  // is longer than the limit. False when no buffer could be had.
  bool OpenStream(InputFile& stream, std::size_t limit, InputFile& copy);

  char* data() { return base_; }
  // Bytes read so far; the text ends there unless complete().
  std::size_t loaded() const { return loaded_; }
  bool complete() const { return end_; }
  // Why reading failed, as the system words it; empty when it did not.
  const std::string& error() const { return error_; }

  // The reader has come to `at`: reads on when it nears the end of what is
  // read, gives back what lies well behind. Returns where to call again.
  const char* ReadOn(const char* at);

  // Starts again with the whole file read, for a text that the reader ran
  // past the end of what was read (a single token longer than kAhead).
  void ReadWhole();

 private:
  void ReadUpTo(std::size_t target);
  // The platform's part: takes the zeroed region for `capacity_` bytes.
  bool TakeRegion();
  // Gives `n` bytes at `from` (a multiple of the page size) back to the
  // system; they read as zero again.
  void Release(std::size_t from, std::size_t n);

  InputFile* file_ = nullptr;
  InputFile* copy_ = nullptr;  // a stream's scratch copy
  char* base_ = nullptr;
  std::size_t capacity_ = 0;  // the size of the file when opened
  std::size_t length_ = 0;
  std::size_t page_ = 4096;
  std::size_t loaded_ = 0;
  std::size_t released_ = 0;
  bool end_ = false;
  std::string error_;
};

}  // namespace dorva::platform

#endif  // DORVA_PLATFORM_READ_AHEAD_FILE_H_
