// host_records.h: HostRecords, the calling thread's records, files and key
// with the one results queue of the process, and the operations the
// calculation performs on them. Reached by each step on the calling thread,
// only while a binding is set.
#ifndef DORVA_HOST_HOST_RECORDS_H_
#define DORVA_HOST_HOST_RECORDS_H_

#include "dorva/dorva.h"
#include "host/concept_code.h"
#include "host/records.h"
#include "host/trace_line.h"

namespace dorva::host {

class HostRecords {
 public:
  // The calling thread's instances (one look-up).
  static HostRecords Reach();

  MspRecord msp() const { return MspRecord(t_->msp); }
  CmpRecord cmp() const { return CmpRecord(t_->cmp); }
  CprRecord cpr() const { return CprRecord(t_->cpr); }
  TnmRecord tnm() const { return TnmRecord(t_->tnm); }
  CptRecord cpt() const { return CptRecord(t_->cpt); }

  // Resets every field of CPT:RECORD.
  void ClearConcept() const;
  // Reads the concept_code whose CPT:CPTLLAVE equals the CPT:Codigo in the
  // buffer. True on success; a non-blank error text is a failure.
  bool ReadConceptByKey() const;
  // Stores the line into RRU:RECORD (space-padded to 1500) and adds it to
  // RRU; the outcome is not examined.
  void AppendTrace(const TraceLine& line) const;
  // Sets TAB:Cpto and TAB:Valor of the queue buffer and adds a copy to
  // GLO:TAB_N, the other bytes of the buffer untouched. Fill and add are
  // one guarded step, so calls on several threads lose and tear no row.
  void AppendResult(const ConceptCode& concept_code, double valor) const;

 private:
  HostRecords(const dorva_host* h, const dorva_thread_records* t) : h_(h), t_(t) {}
  const dorva_host* h_;
  const dorva_thread_records* t_;
};

}  // namespace dorva::host

#endif  // DORVA_HOST_HOST_RECORDS_H_
