#include "host/host_records.h"

#include <cstring>
#include <mutex>

#include "dorva/field_codec.hpp"
#include "host/host_binding.h"
#include "host/queue_guard.h"
#include "host/text.h"

namespace dorva::host {
namespace {

QueueGuard queue_guard;

}  // namespace

HostRecords HostRecords::Reach() {
  const dorva_host* h = Binding();
  return HostRecords(h, h->thread_records());
}

void HostRecords::ClearConcept() const { h_->clear_record(t_->cpt_file); }

bool HostRecords::ReadConceptByKey() const {
  const char* error = h_->get_by_key(t_->cpt_file, t_->cpt_key);
  return error == nullptr || IsBlank(error);
}

void HostRecords::AppendTrace(const TraceLine& line) const {
  const std::string_view text = line.view();
  std::memcpy(t_->rru, text.data(), text.size());
  std::memset(t_->rru + text.size(), ' ', DORVA_RRU_SIZE - text.size());
  h_->add_record(t_->rru_file);
}

void HostRecords::AppendResult(const ConceptCode& concept_code, double valor) const {
  const std::lock_guard<QueueGuard> lock(queue_guard);
  unsigned char* row = h_->queue_buffer;
  codec::StoreText(row + DORVA_TAB_CPTO, DORVA_TAB_CPTO_WIDTH, concept_code.view());
  codec::StoreReal(row + DORVA_TAB_VALOR, valor);
  h_->add_row(h_->queue);
}

}  // namespace dorva::host
