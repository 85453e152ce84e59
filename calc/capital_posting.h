// capital_posting.h: the capital posting: the capital part of the
// installment under the capital concept, or its absolute value under its own
// concept when negative. Called by the driver after the interest is taken off.
#ifndef DORVA_CALC_CAPITAL_POSTING_H_
#define DORVA_CALC_CAPITAL_POSTING_H_

#include "calc/loan_run.h"

namespace dorva::calc {

void CapitalPosting(LoanRun& run);

}  // namespace dorva::calc

#endif  // DORVA_CALC_CAPITAL_POSTING_H_
