// output_file.h: one output of a run. A regular file (new or existing) is
// written to a temporary file beside it (platform/temp_file.h: unnamed where
// the file system allows) and put in place only when the run has completed,
// so that a failed, interrupted or killed run leaves no half-written file;
// an existing target that is not a regular file (/dev/null, a pipe, a
// terminal) is written straight to, and "-" is standard output. Writes are
// buffered in large blocks.
#ifndef DORVA_PLATFORM_OUTPUT_FILE_H_
#define DORVA_PLATFORM_OUTPUT_FILE_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/temp_file.h"

namespace dorva::platform {

class OutputFile {
 public:
  static constexpr std::size_t kBlockSize = 1 << 20;

  OutputFile() = default;
  ~OutputFile() { Discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `target` for writing. On failure `error` names the file and why:
  // a target that cannot be written or put in place later (a name too long
  // for its directory, a directory that is missing or not one) is refused
  // here, before anything of the run is written.
  bool Open(const std::string& target, std::string& error);

  // The target as named in messages.
  const std::string& name() const { return name_; }

  void Write(std::string_view bytes);

  // False once a write has failed; later writes are dropped.
  bool ok() const { return error_ == 0; }

  // Writes out the buffer and, for a file to be put in place at the end,
  // has the system start putting what it holds so far on disk, without
  // waiting for it: a file system that writes out a file renamed over
  // another does so as it is put in place (temp_file.h), with less left
  // then. For a large output written as a run goes, now and then.
  void StartWriteOut();

  // Writes out the buffer (and closes a target written straight to). False,
  // with `error` naming the file, when any byte did not reach it.
  bool Finish(std::string& error);
  // Puts the temporary file in place of the target.
  bool Publish(std::string& error);
  // Puts every output of `group` in place, in order, with interruptions
  // held off across all of them, so that a signal leaves them all replaced
  // or none. When one fails, the rest are discarded and `error` names the
  // failure and the targets already replaced.
  static bool PublishAll(std::span<OutputFile* const> group, std::string& error);
  // Removes the temporary file, if any is left.
  void Discard();

 private:
  void FlushBuffer();
  // The start of Open on every platform: the target named, the buffer and
  // the error state fresh.
  void Begin(const std::string& target);
  std::string Failure(std::string_view what, int error_number) const;
  // The platform's part (output_file_posix.cc, output_file_windows.cc):
  // writes every byte, or sets `error` to the errno of the failure; closes
  // a descriptor, returning 0 or that errno.
  static bool WriteAll(int fd, const char* p, std::size_t n, int& error);
  // Starts writing out the file's data (a hint: nothing where the
  // platform has no such call).
  static void StartWritingOut(int fd);
  static int Close(int fd);

  std::string target_;
  std::string name_;
  TempFile temp_;  // inactive when written straight to the target
  int fd_ = -1;
  bool owns_fd_ = false;
  int error_ = 0;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

}  // namespace dorva::platform

#endif  // DORVA_PLATFORM_OUTPUT_FILE_H_
