// run_recorder.h: the store's side of a payroll run (run/settlement.h):
// every call's rows, trace lines, write-backs and facts go to the
// settlement's transaction as the run hands them on, in scenario order,
// and the commit writes the run record. Used on the thread that runs the
// loop; the first failure stops the run and is kept for the command.
#ifndef DORVA_STORE_RUN_RECORDER_H_
#define DORVA_STORE_RUN_RECORDER_H_

#include <cstddef>
#include <cstdint>
#include <utility>

#include "run/run_results.h"
#include "run/settlement.h"
#include "store/store.h"

namespace dorva::store {

class RunRecorder : public run::Settlement {
 public:
  // `loans`: the period's loans as the run reads them, when they are read
  // in batches (nullptr when they were read whole); `summary`: the run
  // record but for its number of loans.
  RunRecorder(store::Settlement& settlement, const PeriodLoans* loans, RunSummary summary)
      : settlement_(settlement), loans_(loans), summary_(std::move(summary)) {}

  void Settled(const run::LoanOutcome& outcome) override {
    if (!failed_) failed_ = !settlement_.Record(outcome, failure_);
  }
  bool ok() const override { return !failed_; }

  bool Commit(std::size_t loans) override {
    if (!failed_ && loans_ != nullptr && loans_->failed()) {
      failure_ = loans_->failure();
      failed_ = true;
    }
    if (failed_) return false;
    summary_.loans = static_cast<std::int64_t>(loans);
    failed_ = !settlement_.Commit(summary_, recorded_, failure_);
    return !failed_;
  }

  const Failure& failure() const { return failure_; }
  // The run record, once committed.
  const RunRecord& recorded() const { return recorded_; }

 private:
  store::Settlement& settlement_;  // (the base class is run::Settlement)
  const PeriodLoans* loans_;
  RunSummary summary_;
  Failure failure_;
  RunRecord recorded_;
  bool failed_ = false;
};

}  // namespace dorva::store

#endif  // DORVA_STORE_RUN_RECORDER_H_
