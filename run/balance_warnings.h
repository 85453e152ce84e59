// balance_warnings.h: the run's warnings about deductions beyond the
// balance, on standard error once the run is over: the loans whose capital
// part took the balance below 0, and those whose installment the host's
// final-installment rule lowered (run/final_installment.h), each a count
// and the first loans (run/warning_summary.h). An observer of the run.
#ifndef DORVA_RUN_BALANCE_WARNINGS_H_
#define DORVA_RUN_BALANCE_WARNINGS_H_

#include <cstdio>
#include <string>

#include "run/run_results.h"
#include "run/warning_summary.h"

namespace dorva::run {

// The line of a loan whose call deducts beyond its balance, or whose
// installment the rule lowered; "" for any other.
std::string BeyondBalanceLine(const LoanOutcome& outcome);

class BalanceWarnings final : public RunObserver {
 public:
  BalanceWarnings(std::FILE* out, bool all);
  void Settled(const LoanOutcome& outcome) override;
  // Each outcome of the batch looked at in one loop: on the thread that
  // writes the outputs, which every loan passes.
  void SettledBatch(const OutcomeBatch& batch) override;
  // Writes the counts and the first loans of each kind.
  void Finish() { summary_.Finish(); }

 private:
  WarningSummary summary_;
};

}  // namespace dorva::run

#endif  // DORVA_RUN_BALANCE_WARNINGS_H_
