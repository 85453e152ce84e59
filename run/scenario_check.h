// scenario_check.h: the plausibility findings of a scenario in memory
// (scenario/plausibility.h), its loans settled by the module to learn
// which installments fall due and which calls deduct, on copies: the
// scenario is left as it was, and nothing is written. Used by `dorva
// check` and `dorva import`, from one thread (which settles on `jobs`).
#ifndef DORVA_RUN_SCENARIO_CHECK_H_
#define DORVA_RUN_SCENARIO_CHECK_H_

#include <string>

#include "scenario/plausibility.h"
#include "scenario/scenario.h"

namespace dorva::run {

// False with `error` when the module could not be reached.
bool CheckScenario(const scenario::Scenario& s, unsigned jobs, scenario::PlausibilityCheck::Keep keep,
                   scenario::Findings& out, std::string& error);

}  // namespace dorva::run

#endif  // DORVA_RUN_SCENARIO_CHECK_H_
