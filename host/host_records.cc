/*
 * Carries out a call's reads and writes on the host's records, picking at each step the version-2
 * callback, which takes the binding's context first, or the version-1 one. Result rows gather in
 * rows_ until PostResults has AddRows copy them through the queue buffer, under queue_guard when
 * that buffer is the binding's.
 */
#include "host/host_records.h"

#include <cstring>
#include <mutex>

#include "dorva/field_codec.hpp"
#include "host/queue_guard.h"
#include "host/text.h"

namespace dorva::host {
namespace {

QueueGuard queue_guard;

}  // namespace

void HostRecords::ClearConcept() const {
  if (b_->version == DORVA_HOST_VERSION_2) {
    b_->v2.clear_record(b_->v2.context, t_->cpt_file);
  } else {
    b_->v1.clear_record(t_->cpt_file);
  }
}

bool HostRecords::ReadConceptByKey() const {
  const char* error = b_->version == DORVA_HOST_VERSION_2
                          ? b_->v2.get_by_key(b_->v2.context, t_->cpt_file, t_->cpt_key)
                          : b_->v1.get_by_key(t_->cpt_file, t_->cpt_key);
  // A null return counts as success, just as a blank text does.
  return error == nullptr || IsBlank(error);
}

void HostRecords::AppendTrace(const TraceLine& line) const {
  const std::string_view text = line.view();
  std::memcpy(t_->rru, text.data(), text.size());
  // The text must not be longer than DORVA_RRU_SIZE: the subtraction is unsigned and would wrap.
  std::memset(t_->rru + text.size(), ' ', DORVA_RRU_SIZE - text.size());
  if (b_->version == DORVA_HOST_VERSION_2) {
    b_->v2.add_record(b_->v2.context, t_->rru_file);
  } else {
    b_->v1.add_record(t_->rru_file);
  }
}

void HostRecords::AppendResult(const ConceptCode& concept_code, double valor) const {
  // A fourth row first posts the three kept, then takes index 0, so rows_ is not overrun.
  if (row_count_ == kMaxRows) PostResults();
  rows_[row_count_++] = Row{concept_code, valor};
}

void HostRecords::AddRows() const {
  // The code and NUL bytes to the field's 5 bytes, as codec::StoreText
  // stores it.
  static_assert(DORVA_TAB_CPTO_WIDTH == ConceptCode::kMaxLength + 1);
  for (std::size_t i = 0; i < row_count_; ++i) {
    std::memcpy(queue_buffer_ + DORVA_TAB_CPTO, rows_[i].concept_code.c_str(), DORVA_TAB_CPTO_WIDTH);
    codec::StoreReal(queue_buffer_ + DORVA_TAB_VALOR, rows_[i].valor);
    if (b_->version == DORVA_HOST_VERSION_2) {
      b_->v2.add_row(b_->v2.context, queue_);
    } else {
      b_->v1.add_row(queue_);
    }
  }
  // A second PostResults then finds nothing to add.
  row_count_ = 0;
}

void HostRecords::PostResults() const {
  if (row_count_ == 0) return;
  if (own_queue_) {
    AddRows();
    return;
  }
  const std::lock_guard<QueueGuard> lock(queue_guard);
  // Declared after the lock, so the mark is cleared before the guard is released.
  const SharedQueuePosting posting(*thread_);
  AddRows();
}

void HostRecords::ReportFacts(const dorva_call_facts& facts) const {
  if (b_->version == DORVA_HOST_VERSION_2 && b_->v2.facts != nullptr) b_->v2.facts(b_->v2.context, &facts);
}

}  // namespace dorva::host
