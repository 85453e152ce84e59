// posting.h: how a step hands a result to the payroll run: one row of
// (concept code cut to 4 characters, amount) appended to GLO:TAB_N. An
// amount that is not a finite number is never posted. Calling thread only.
#ifndef DORVA_CALC_POSTING_H_
#define DORVA_CALC_POSTING_H_

#include "host/host_records.h"

namespace dorva::calc {

// True when the row was appended.
bool Post(const host::HostRecords& records, const host::ConceptCode& concept_code, double amount);

}  // namespace dorva::calc

#endif  // DORVA_CALC_POSTING_H_
