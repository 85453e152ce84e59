// file_trace_sink.h: a trace sink that writes lines, each ended by a line
// feed, to a file descriptor in large blocks. Owned and used by one thread.
// A failed write is remembered (ok() turns false) and later lines dropped.
#ifndef DORVA_STANDIN_FILE_TRACE_SINK_H_
#define DORVA_STANDIN_FILE_TRACE_SINK_H_

#include <cstddef>
#include <string>
#include <vector>

#include "standin/trace_file.h"

namespace dorva::standin {

class FileTraceSink : public TraceSink {
 public:
  static constexpr std::size_t kBlockSize = 1 << 20;

  explicit FileTraceSink(int fd) : fd_(fd) { buffer_.reserve(kBlockSize); }
  ~FileTraceSink() override { Flush(); }
  FileTraceSink(const FileTraceSink&) = delete;
  FileTraceSink& operator=(const FileTraceSink&) = delete;

  void WriteLine(std::string_view line) override;
  // Writes what is buffered. Returns ok().
  bool Flush();
  bool ok() const { return error_ == 0; }
  int error() const { return error_; }  // errno of the first failed write

 private:
  int fd_;
  int error_ = 0;
  std::string buffer_;
};

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_FILE_TRACE_SINK_H_
