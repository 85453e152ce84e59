// balance_warnings.h: the run's warnings about deductions beyond the
// balance, on standard error once the run is over: the loans whose capital
// part took the balance below 0, and those whose installment the host's
// final-installment rule lowered (run/final_installment.h), each a count
// and the first loans (run/warning_summary.h). An observer of the run; its
// look at each call is best made on the threads that settle the loans
// (OnSettled), the observer then taking each batch's counts.
#ifndef DORVA_RUN_BALANCE_WARNINGS_H_
#define DORVA_RUN_BALANCE_WARNINGS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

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
  // A batch looked at on the thread that settled it (OnSettled) is only
  // counted here, its few loans that may be shown named; any other is
  // looked at here.
  void SettledBatch(const OutcomeBatch& batch) override;
  // For RunSettings::on_settled: looks at each batch's calls on the thread
  // that settled it, from any thread, several at once.
  std::function<void(std::span<const LoanOutcome>)> OnSettled();
  // Writes the counts and the first loans of each kind.
  void Finish() { summary_.Finish(); }

 private:
  static constexpr std::size_t kKinds = 2;
  // What a batch's calls warn of: per kind the count, and in scenario
  // order the positions in the batch of the loans that may be shown (the
  // first few of each kind, or every one with `all`).
  struct Found {
    std::array<std::size_t, kKinds> counts{};
    std::vector<std::uint32_t> shown;
  };
  void LookAt(std::span<const LoanOutcome> outcomes);

  WarningSummary summary_;
  bool all_;
  std::mutex mutex_;  // guards found_
  // By the index of each batch's first loan, until the batch is handed on.
  std::unordered_map<std::size_t, Found> found_;
};

}  // namespace dorva::run

#endif  // DORVA_RUN_BALANCE_WARNINGS_H_
