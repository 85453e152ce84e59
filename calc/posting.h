// posting.h: how a step hands a result to the payroll run: one row of
// (concept code cut to 4 characters, amount) appended to GLO:TAB_N. An
// amount that is not a finite number is never posted. Calling thread only.
#ifndef DORVA_CALC_POSTING_H_
#define DORVA_CALC_POSTING_H_

#include <cmath>

#include "host/host_records.h"

namespace dorva::calc {

// True when the row was appended. In line: a due call posts up to three.
inline bool Post(const host::HostRecords& records, const host::ConceptCode& concept_code, double amount) {
  if (!std::isfinite(amount)) return false;
  records.AppendResult(concept_code, amount);
  return true;
}

}  // namespace dorva::calc

#endif  // DORVA_CALC_POSTING_H_
