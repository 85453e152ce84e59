#include "standin/thread_records.h"

namespace dorva::standin {

ThreadRecords::ThreadRecords() {
  view.msp = msp.data();
  view.cmp = cmp.data();
  view.cpr = cpr.data();
  view.tnm = tnm.data();
  view.cpt = cpt.record();
  view.rru = rru.record();
  view.cpt_file = static_cast<RecordFile*>(&cpt);
  view.cpt_key = cpt.key();
  view.rru_file = static_cast<RecordFile*>(&rru);
}

void ThreadRecords::ClearLoanRecords() {
  msp.fill(0);
  cmp.fill(0);
  cpr.fill(0);
  tnm.fill(0);
}

ThreadRecords& CurrentThreadRecords() {
  thread_local ThreadRecords records;
  return records;
}

}  // namespace dorva::standin
