// settlement.h: the store's side of a payroll run, as the run sees it: an
// observer that keeps every call's outcome in the store's transaction as
// the run hands it on, and the commit, made once every output is complete
// beside its target and before any is put in place. run/ states it, the
// store implements it (store/run_recorder.h). Used on the thread that runs
// the payroll.
#ifndef DORVA_RUN_SETTLEMENT_H_
#define DORVA_RUN_SETTLEMENT_H_

#include <cstddef>

#include "run/run_results.h"

namespace dorva::run {

class Settlement : public RunObserver {
 public:
  // Keeps the run of `loans` loans; false when it cannot (an outcome that
  // could not be kept, the loans that could not all be read, the commit
  // refused): the store is then as it was, and the implementation says why.
  virtual bool Commit(std::size_t loans) = 0;
};

}  // namespace dorva::run

#endif  // DORVA_RUN_SETTLEMENT_H_
