// run_replay.h: a settled run handed again to run observers, as the store
// holds it: each loan of the period's scenario with its write-backs put
// back, its rows and its facts, in scenario order. A store's next period
// is made from it (add_next_period.h). Used on one thread.
#ifndef DORVA_STORE_RUN_REPLAY_H_
#define DORVA_STORE_RUN_REPLAY_H_

#include <string>

#include "run/run_results.h"
#include "scenario/scenario.h"
#include "store/store.h"

namespace dorva::store {

// Applies the write-backs of `run` to the loans of `settled` and hands
// every loan's outcome (its rows, trace lines, write-backs and facts) to
// `observer`. False with `error` when a stored
// write-back cannot be read back.
bool ReplayRun(scenario::Scenario& settled, const StoredRun& run, run::RunObserver& observer,
               std::string& error);

}  // namespace dorva::store

#endif  // DORVA_STORE_RUN_REPLAY_H_
