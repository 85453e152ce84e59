// file_trace_sink.h: a trace sink that writes lines, each ended by a line
// feed, to a file descriptor in whole blocks of kBlockSize bytes (the last
// one at Flush). Owned and used by one thread. A failed write is remembered
// (ok() turns false) and later lines dropped.
#ifndef DORVA_STANDIN_FILE_TRACE_SINK_H_
#define DORVA_STANDIN_FILE_TRACE_SINK_H_

#include <cstddef>
#include <memory>
#include <string_view>

#include "standin/trace_file.h"

namespace dorva::standin {

class FileTraceSink : public TraceSink {
 public:
  static constexpr std::size_t kBlockSize = 1 << 20;

  explicit FileTraceSink(int fd) : fd_(fd), block_(new char[kBlockSize]) {}
  ~FileTraceSink() override { Flush(); }
  FileTraceSink(const FileTraceSink&) = delete;
  FileTraceSink& operator=(const FileTraceSink&) = delete;

  void WriteLine(std::string_view line) override;
  // Writes what is buffered. Returns ok().
  bool Flush();
  bool ok() const { return error_ == 0; }
  int error() const { return error_; }  // errno of the first failed write

 private:
  // Copies bytes into the block, writing each block as it fills.
  void Put(const char* p, std::size_t n);
  void WriteAll(const char* p, std::size_t n);

  int fd_;
  int error_ = 0;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
};

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_FILE_TRACE_SINK_H_
