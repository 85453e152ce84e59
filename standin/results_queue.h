// results_queue.h: the stand-in results queue GLO:TAB_N and its one buffer,
// both once for the process. The module fills the buffer and adds a copy
// under its own guard; the host reads and clears the rows between calls,
// never while a call is running.
#ifndef DORVA_STANDIN_RESULTS_QUEUE_H_
#define DORVA_STANDIN_RESULTS_QUEUE_H_

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "dorva/layout.h"

namespace dorva::standin {

using TabRow = std::array<unsigned char, DORVA_TAB_ROW_SIZE>;

class ResultsQueue {
 public:
  unsigned char* buffer() { return buffer_.data(); }
  // Copies the buffer as the module has just filled it, field by field:
  // the code, the data module's bytes, the real. One read spanning two
  // fields would wait for the module's writes of both to reach the cache.
  void AddRow() {
    if (size_ == room_) Grow();
    unsigned char* row = rows_[size_++].data();
    const unsigned char* from = buffer_.data();
    std::memcpy(row, from, DORVA_TAB_CPTO_WIDTH);
    std::memcpy(row + DORVA_TAB_CPTO_WIDTH, from + DORVA_TAB_CPTO_WIDTH,
                DORVA_TAB_VALOR - DORVA_TAB_CPTO_WIDTH);
    std::memcpy(row + DORVA_TAB_VALOR, from + DORVA_TAB_VALOR, DORVA_TAB_ROW_SIZE - DORVA_TAB_VALOR);
  }

  std::size_t size() const { return size_; }
  const TabRow& row(std::size_t i) const { return rows_[i]; }
  // TAB:Cpto of row i, up to its first NUL.
  std::string_view Cpto(std::size_t i) const;
  // TAB:Valor of row i.
  double Valor(std::size_t i) const;
  void Clear() { size_ = 0; }

 private:
  // Makes room for more rows.
  void Grow();

  TabRow buffer_{};
  std::vector<TabRow> rows_;  // the first size_ are the queue's; the rest room for more
  std::size_t size_ = 0;
  std::size_t room_ = 0;  // rows_.size(), kept apart from the vector's pointers
};

ResultsQueue& TheResultsQueue();

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_RESULTS_QUEUE_H_
