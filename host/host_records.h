// host_records.h: HostRecords, the calling thread's records, files and key
// with the results queue the call posts to, and the operations the
// calculation performs on them. Looked up once at the start of a call on
// the calling thread and used by that call only.
#ifndef DORVA_HOST_HOST_RECORDS_H_
#define DORVA_HOST_HOST_RECORDS_H_

#include <array>
#include <cstddef>
#include <optional>

#include "dorva/dorva.h"
#include "host/concept_code.h"
#include "host/host_binding.h"
#include "host/records.h"
#include "host/thread_state.h"
#include "host/trace_line.h"

namespace dorva::host {

class HostRecords {
 public:
  // The calling thread's instances (one look-up), for the call that holds
  // `binding` on the thread whose state is `thread`. Empty when the host gives
  // none, a record pointer is NULL, or there is no queue buffer for the
  // thread: the call then ends before it reads or posts anything.
  // In line: every call starts here.
  static std::optional<HostRecords> Reach(const Binding& binding, ThreadState& thread) {
    if (binding.version == DORVA_HOST_VERSION_2) {
      const dorva_thread_records_v2* t = binding.v2.thread_records(binding.v2.context);
      if (t == nullptr || !Complete(t->records)) return std::nullopt;
      if (t->queue_buffer != nullptr)
        return HostRecords(&binding, &thread, &t->records, t->queue_buffer, t->queue, true);
      if (binding.v2.queue_buffer == nullptr) return std::nullopt;
      return HostRecords(&binding, &thread, &t->records, binding.v2.queue_buffer, binding.v2.queue, false);
    }
    const dorva_thread_records* t = binding.v1.thread_records();
    if (t == nullptr || !Complete(*t)) return std::nullopt;
    return HostRecords(&binding, &thread, t, binding.v1.queue_buffer, binding.v1.queue, false);
  }

  // The binding the call was started with: the services are called
  // through it (host/payroll_services.h).
  const Binding& binding() const { return *b_; }

  MspRecord msp() const { return MspRecord(t_->msp); }
  CmpRecord cmp() const { return CmpRecord(t_->cmp); }
  CprRecord cpr() const { return CprRecord(t_->cpr); }
  TnmRecord tnm() const { return TnmRecord(t_->tnm); }
  CptRecord cpt() const { return CptRecord(t_->cpt); }

  // Resets every field of CPT:RECORD.
  void ClearConcept() const;
  // Reads the concept whose CPT:CPTLLAVE equals the CPT:Codigo in the
  // buffer. True on success; a non-blank error text is a failure.
  bool ReadConceptByKey() const;
  // Stores the line into RRU:RECORD (space-padded to 1500) and adds it to
  // RRU; the outcome is not examined.
  void AppendTrace(const TraceLine& line) const;
  // Keeps a row of (concept, amount) for GLO:TAB_N; PostResults adds the
  // call's rows at its end.
  void AppendResult(const ConceptCode& concept_code, double valor) const;
  // For each row kept, in order: sets TAB:Cpto and TAB:Valor of the queue
  // buffer and adds a copy to GLO:TAB_N, the other bytes of the buffer
  // untouched. With the binding's one buffer the call's rows are filled
  // and added under one hold of the queue guard, so that no row of
  // another call falls between them and none tears or gets lost; a buffer
  // of the thread's own needs no guard.
  void PostResults() const;
  // Hands the call's facts to the host (binding version 2 with a facts
  // callback; otherwise nothing).
  void ReportFacts(const dorva_call_facts& facts) const;

 private:
  static bool Complete(const dorva_thread_records& t) {
    return t.msp != nullptr && t.cmp != nullptr && t.cpr != nullptr && t.tnm != nullptr && t.cpt != nullptr &&
           t.rru != nullptr;
  }
  HostRecords(const Binding* b, ThreadState* thread, const dorva_thread_records* t,
              unsigned char* queue_buffer, void* queue, bool own_queue)
      : b_(b), thread_(thread), t_(t), queue_buffer_(queue_buffer), queue_(queue), own_queue_(own_queue) {}
  void AddRows() const;

  // A call posts at most three rows: interest, capital, insurance.
  static constexpr std::size_t kMaxRows = 3;
  struct Row {
    ConceptCode concept_code;
    double valor;
  };

  const Binding* b_;
  ThreadState* thread_;
  const dorva_thread_records* t_;
  unsigned char* queue_buffer_;
  void* queue_;
  bool own_queue_;
  mutable std::array<Row, kMaxRows> rows_{};
  mutable std::size_t row_count_ = 0;
};

}  // namespace dorva::host

#endif  // DORVA_HOST_HOST_RECORDS_H_
