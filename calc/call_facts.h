// call_facts.h: the facts of one call as the host receives them: what the
// steps recorded in the run's facts, completed with the amounts of the run
// state. Called by DORVA once, at the end of the call.
#ifndef DORVA_CALC_CALL_FACTS_H_
#define DORVA_CALC_CALL_FACTS_H_

#include "calc/loan_run.h"
#include "dorva/dorva.h"

namespace dorva::calc {

dorva_call_facts CallFacts(const LoanRun& run);

}  // namespace dorva::calc

#endif  // DORVA_CALC_CALL_FACTS_H_
