// normal_interest.h: normal interest for the period's days (or the loan's
// installment days), the bound of the installment and the reduction of
// payment mode V. Called by the method choice only.
#ifndef DORVA_CALC_NORMAL_INTEREST_H_
#define DORVA_CALC_NORMAL_INTEREST_H_

#include "calc/loan_run.h"

namespace dorva::calc {

void NormalInterest(LoanRun& run);

}  // namespace dorva::calc

#endif  // DORVA_CALC_NORMAL_INTEREST_H_
