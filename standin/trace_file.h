// trace_file.h: the stand-in trace file RRU. Each thread has its own
// TraceFile with its RRU:RECORD buffer; adding a record hands the record,
// without its trailing spaces, to the thread's sink as one line.
#ifndef DORVA_STANDIN_TRACE_FILE_H_
#define DORVA_STANDIN_TRACE_FILE_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "dorva/layout.h"
#include "standin/record_file.h"

namespace dorva::standin {

// Where a thread's trace lines go. Called on the thread that owns it.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void WriteLine(std::string_view line) = 0;
};

// Keeps every line in memory; for tests.
class MemoryTraceSink : public TraceSink {
 public:
  void WriteLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

class TraceFile : public RecordFile {
 public:
  TraceFile() { record_.fill(' '); }
  char* record() { return record_.data(); }
  // The sink of this file; nullptr drops the lines. Not owned.
  void set_sink(TraceSink* sink) { sink_ = sink; }
  TraceSink* sink() const { return sink_; }
  void ClearRecord() override { record_.fill(' '); }
  const char* GetByKey(void*) override { return kNotKeyed; }
  void AddRecord() override;

 private:
  std::array<char, DORVA_RRU_SIZE> record_;
  TraceSink* sink_ = nullptr;
};

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_TRACE_FILE_H_
