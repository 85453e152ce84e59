/*
 * Reads the last settled period with its stored run, replays that run to collect its loans, and
 * builds from them the scenario that the settlement takes as its next period.
 */
#include "store/add_next_period.h"

#include <optional>

#include "run/next_period.h"
#include "store/run_replay.h"

namespace dorva::store {

bool AddNextPeriod(const std::string& store_name, Settlement& settlement, Failure& failure) {
  scenario::Scenario settled;
  StoredRun stored;
  if (!settlement.ReadPrevious(settled, stored, failure)) return false;
  const std::optional<run::Period> period = run::ScenarioPeriod(settled);
  std::string error;
  if (period) {
    run::NextPeriodLoans next_loans(*period);
    scenario::Scenario next;
    if (ReplayRun(settled, stored, next_loans, error) && next_loans.ok() &&
        run::MakeNextScenario(settled, run::CadenceOf(*period), std::move(next_loans.loans()), next, error))
      return settlement.AddPeriod(next, failure);
    // A collector that is not ok puts its own text over the replay's; without a period the text
    // stays empty, which selects the message about no days.
    if (!next_loans.ok()) error = next_loans.error();
  }
  failure = {FailureKind::kRefused,
             store_name + ": the period after " + settlement.previous().first_day +
                 " cannot be made: " + (error.empty() ? "the period has no days" : error)};
  return false;
}

}  // namespace dorva::store
