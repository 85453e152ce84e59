/*
 * Decodes queued rows' fields on demand and enlarges their storage by doubling.
 */
#include "standin/results_queue.h"

#include "dorva/field_codec.hpp"

namespace dorva::standin {

std::string_view ResultsQueue::Cpto(std::size_t i) const {
  return codec::LoadText(rows_[i].data() + DORVA_TAB_CPTO, DORVA_TAB_CPTO_WIDTH);
}

double ResultsQueue::Valor(std::size_t i) const { return codec::LoadReal(rows_[i].data() + DORVA_TAB_VALOR); }

void ResultsQueue::Grow() {
  // Room goes 0, 64, 128, 256; room_ must follow the new size.
  rows_.resize(rows_.empty() ? 64 : 2 * rows_.size());
  room_ = rows_.size();
}

ResultsQueue& TheResultsQueue() {
  static ResultsQueue queue;
  return queue;
}

}  // namespace dorva::standin
