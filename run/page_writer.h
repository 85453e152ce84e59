// page_writer.h: PageWriter, an output written on a thread of its own: the
// texts handed over are written in the order handed, while the thread that
// hands them goes on with the run. Used by the run (run/whole_run.cc) for
// the report page, which it writes as the outcomes come; made, fed and
// finished by that one thread.
#ifndef DORVA_RUN_PAGE_WRITER_H_
#define DORVA_RUN_PAGE_WRITER_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/output_file.h"

namespace dorva::run {

class PageWriter {
 public:
  explicit PageWriter(platform::OutputFile& file);
  // Finish().
  ~PageWriter();
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;

  // Takes `text`, to be written after `before` (copied: a few bytes) and
  // what was handed before; leaves `text` empty, with the room of a text
  // already written when one is free, so that the caller fills it again.
  void Hand(std::string_view before, std::string& text);
  // Waits until everything handed is written; the file is then this
  // thread's again. Nothing may be handed after.
  void Finish();

 private:
  struct Text {
    std::string before;
    std::string text;
  };
  void Serve();

  platform::OutputFile& file_;
  std::mutex m_;
  std::condition_variable handed_;
  std::deque<Text> queue_;
  std::vector<std::string> spare_;         // written, their room kept
  std::size_t written_ = 0, started_ = 0;  // bytes written; of those, asked to be written out (the writer's)
  bool done_ = false;
  std::thread thread_;
};

}  // namespace dorva::run

#endif  // DORVA_RUN_PAGE_WRITER_H_
