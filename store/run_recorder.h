// run_recorder.h: the observer that keeps a run in its store: every
// call's rows, trace lines, write-backs and facts go to the settlement's
// transaction as the run hands them on, in scenario order. Used on the
// thread that runs the loop; the first failure stops the run.
#ifndef DORVA_STORE_RUN_RECORDER_H_
#define DORVA_STORE_RUN_RECORDER_H_

#include "scenario/run_results.h"
#include "store/store.h"

namespace dorva::store {

class RunRecorder : public scenario::RunObserver {
 public:
  explicit RunRecorder(Settlement& settlement) : settlement_(settlement) {}

  void Settled(const scenario::LoanOutcome& outcome) override {
    if (!failed_) failed_ = !settlement_.Record(outcome, failure_);
  }
  bool ok() const override { return !failed_; }
  const Failure& failure() const { return failure_; }

 private:
  Settlement& settlement_;
  Failure failure_;
  bool failed_ = false;
};

}  // namespace dorva::store

#endif  // DORVA_STORE_RUN_RECORDER_H_
