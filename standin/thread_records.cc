/*
 * Points the view at this instance's own buffers and files, so the pointers it hands out die with
 * the instance when the thread releases its records.
 */
#include "standin/thread_records.h"

#include "standin/per_thread.h"

namespace dorva::standin {

ThreadRecords::ThreadRecords() {
  view.records.msp = msp.data();
  view.records.cmp = cmp.data();
  view.records.cpr = cpr.data();
  view.records.tnm = tnm.data();
  view.records.cpt = cpt.record();
  view.records.rru = rru.record();
  view.records.cpt_file = static_cast<RecordFile*>(&cpt);
  view.records.cpt_key = cpt.key();
  view.records.rru_file = static_cast<RecordFile*>(&rru);
  // No queue buffer of the thread's own: the binding's one buffer.
  view.queue_buffer = nullptr;
  view.queue = nullptr;
}

void ThreadRecords::ClearLoanRecords() {
  // Filled in place, so the view's pointers into the arrays stay good.
  msp.fill(0);
  cmp.fill(0);
  cpr.fill(0);
  tnm.fill(0);
}

void ReleaseThreadRecords() { PerThread<ThreadRecords>::Release(); }

}  // namespace dorva::standin
