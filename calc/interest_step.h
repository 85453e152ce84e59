// interest_step.h: the interest step: the gate on the interest concept and
// payment mode, the method choice, and the posting of a positive interest.
// Called by the driver once, only for a due installment.
#ifndef DORVA_CALC_INTEREST_STEP_H_
#define DORVA_CALC_INTEREST_STEP_H_

#include "calc/loan_run.h"

namespace dorva::calc {

void InterestStep(LoanRun& run);

}  // namespace dorva::calc

#endif  // DORVA_CALC_INTEREST_STEP_H_
