// thread_records.h: the stand-in data module's per-thread record buffers,
// files and key. Each thread that touches them gets its own instance, made
// on first use; only that thread may use it.
#ifndef DORVA_STANDIN_THREAD_RECORDS_H_
#define DORVA_STANDIN_THREAD_RECORDS_H_

#include <array>

#include "dorva/dorva.h"
#include "standin/concept_file.h"
#include "standin/per_thread.h"
#include "standin/trace_file.h"

namespace dorva::standin {

struct ThreadRecords {
  std::array<unsigned char, DORVA_MSP_SIZE> msp{};
  std::array<unsigned char, DORVA_CMP_SIZE> cmp{};
  std::array<unsigned char, DORVA_CPR_SIZE> cpr{};
  std::array<unsigned char, DORVA_TNM_SIZE> tnm{};
  ConceptFile cpt;  // holds CPT:RECORD and the key CPT:CPTLLAVE
  TraceFile rru;    // holds RRU:RECORD
  // What thread_records hands out: records for version 1, the whole for 2.
  dorva_thread_records_v2 view{};

  ThreadRecords();
  ThreadRecords(const ThreadRecords&) = delete;
  ThreadRecords& operator=(const ThreadRecords&) = delete;
  // Zeroes the four loan-side records (MSP, CMP, CPR, TNM).
  void ClearLoanRecords();
};

// The calling thread's instance.
inline ThreadRecords& CurrentThreadRecords() { return PerThread<ThreadRecords>::Mine(); }

// Frees the calling thread's instance; its next use makes a new one.
void ReleaseThreadRecords();

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_THREAD_RECORDS_H_
