// input_file.h: a file opened for reading, such as a scenario. Tells a
// regular file (whose size is known, read at any offset) from anything
// else (a pipe, a terminal, a device), which is read through once; and
// holds the scratch copy such a stream is kept in as it is read, so that
// it can be read again. Used by the scenario loader from the thread that
// opened it (ReadFully from any).
//
//   platform::InputFile in;
//   if (!in.Open(path, error)) ...;  // "-" is standard input
//   if (in.regular()) ... in.ReadFully(at, to, n) ... else ... in.ReadAt(0, to, n) ...
#ifndef DORVA_PLATFORM_INPUT_FILE_H_
#define DORVA_PLATFORM_INPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dorva::platform {

class TempFile;

// Whether `path` is the name that stands for standard input wherever a
// scenario is read: "-". A file of that name is read as "./-".
inline bool NamesStandardInput(const std::string& path) { return path == "-"; }

class InputFile {
 public:
  InputFile();
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path`, or standard input for "-" (a regular file there counts
  // as regular only when it stands at its start; else it is read on from
  // where it stands). On failure `error` says why, as "cannot open:
  // REASON" or "is a directory".
  bool Open(const std::string& path, std::string& error);

  // An empty scratch file, unnamed where the system allows
  // (platform/temp_file.h), in the system's directory for temporary files,
  // removed when closed. It counts as regular; Append makes it grow.
  bool OpenScratch(std::string& error);

  // Whether it is a regular file, and its size when opened (a scratch
  // file's: as appended so far).
  bool regular() const { return regular_; }
  std::size_t size() const { return size_; }

  // Reads up to `n` bytes at `offset` into `to`: the count read, 0 at the
  // end of the file, -1 on failure (error() says why). Anything but a
  // regular file reads on from where it stands, whatever `offset`.
  std::ptrdiff_t ReadAt(std::size_t offset, char* to, std::size_t n);
  // Reads exactly `n` bytes at `offset` into `to`: false on a failure or
  // when the file ends first, with no reason kept. Safe from several
  // threads at once (a regular file only).
  bool ReadFully(std::size_t offset, char* to, std::size_t n) const;
  // Writes `n` bytes at the end of a scratch file: false, error() saying
  // why, when they cannot all be written (on Windows, also past the size
  // the 32-bit program reads at most).
  bool Append(const char* from, std::size_t n);

  // The reason of the last failed read, as the system words it.
  const std::string& error() const { return error_; }

 private:
  // The platform's parts of Open.
  bool OpenNamed(const std::string& path, std::string& error);
  bool OpenStandardInput(std::string& error);
  // Takes `handle`, open for reading; `standing` when another may have read
  // from it already (standard input).
  bool Adopt(std::intptr_t handle, bool standing, std::string& error);

  std::intptr_t handle_ = -1;
  std::unique_ptr<TempFile> scratch_;  // the scratch file, which owns the handle
  bool regular_ = false;
  std::size_t size_ = 0;
  std::string error_;
};

}  // namespace dorva::platform

#endif  // DORVA_PLATFORM_INPUT_FILE_H_
