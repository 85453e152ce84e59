// interest_by_days.h: interest by elapsed days since the last interest
// date, on the 365.25-day or the 30/360 basis; completes the loan's last
// interest date and interest period. Called by the method choice only.
#ifndef DORVA_CALC_INTEREST_BY_DAYS_H_
#define DORVA_CALC_INTEREST_BY_DAYS_H_

#include "calc/loan_run.h"

namespace dorva::calc {

void InterestByDays(LoanRun& run);

}  // namespace dorva::calc

#endif  // DORVA_CALC_INTEREST_BY_DAYS_H_
