// insurance_premium.h: the insurance step: its gate, the premium
// computation on the loan amount or the balance, and the posting. Called by
// the driver last, only for a due installment.
#ifndef DORVA_CALC_INSURANCE_PREMIUM_H_
#define DORVA_CALC_INSURANCE_PREMIUM_H_

#include "calc/loan_run.h"

namespace dorva::calc {

void InsurancePremium(LoanRun& run);

}  // namespace dorva::calc

#endif  // DORVA_CALC_INSURANCE_PREMIUM_H_
