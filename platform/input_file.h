// input_file.h: a file opened for reading, such as a scenario. Tells a
// regular file (whose size is known, read at any offset) from anything
// else (a pipe, a terminal), which is read through once. Used by the
// scenario loader from the thread that opened it (ReadFully from any).
#ifndef DORVA_PLATFORM_INPUT_FILE_H_
#define DORVA_PLATFORM_INPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace dorva::platform {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path`. On failure `error` says why, as "cannot open: REASON" or
  // "is a directory".
  bool Open(const std::string& path, std::string& error);

  // Whether it is a regular file, and its size when opened.
  bool regular() const { return regular_; }
  std::size_t size() const { return size_; }

  // Reads up to `n` bytes at `offset` into `to`: the count read, 0 at the
  // end of the file, -1 on failure (error() says why).
  std::ptrdiff_t ReadAt(std::size_t offset, char* to, std::size_t n);
  // Reads exactly `n` bytes at `offset` into `to`: false on a failure or
  // when the file ends first, with no reason kept. Safe from several
  // threads at once (a regular file only).
  bool ReadFully(std::size_t offset, char* to, std::size_t n) const;
  // Reads everything from where the file stands to its end, appended to
  // `out`. On failure `error` is "cannot read: REASON".
  bool ReadAll(std::string& out, std::string& error);

  // The reason of the last failed read, as the system words it.
  const std::string& error() const { return error_; }

 private:
  std::intptr_t handle_ = -1;
  bool regular_ = false;
  std::size_t size_ = 0;
  std::string error_;
};

}  // namespace dorva::platform

#endif  // DORVA_PLATFORM_INPUT_FILE_H_
