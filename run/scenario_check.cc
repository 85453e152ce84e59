#include "run/scenario_check.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "run/balance_index.h"
#include "run/loan_source.h"
#include "run/payroll_run.h"

namespace dorva::run {
namespace {

// The scenario's loans handed as copies, a batch at a time, so that the
// calls leave the scenario untouched.
class CopiedLoans : public LoanSource {
 public:
  static constexpr std::size_t kBatchLoans = 1024;

  explicit CopiedLoans(const scenario::LoanArray& loans) : loans_(loans), balances_(loans) {}

  std::size_t size() const override { return loans_.size(); }
  Take Next(LoanBatch& batch, std::string& /*error*/) override {
    if (next_ >= loans_.size()) return Take::kEnd;
    const std::size_t n = std::min(kBatchLoans, loans_.size() - next_);
    std::vector<scenario::LoanImage>& copy = held_.emplace_back(n);
    for (std::size_t k = 0; k < n; ++k) copy[k] = loans_[next_ + k];
    batch.first = next_;
    batch.loans = std::span(copy);
    next_ += n;
    return Take::kBatch;
  }
  // Batches are released in the order they were taken.
  void Release(const LoanBatch& /*batch*/) override { held_.pop_front(); }
  double OtherBalance(std::string_view concept_code, std::string_view loan) override {
    return balances_.Find(concept_code, loan);
  }

 private:
  const scenario::LoanArray& loans_;
  BalanceIndex balances_;
  std::size_t next_ = 0;
  std::deque<std::vector<scenario::LoanImage>> held_;
};

class NoObserver : public RunObserver {
 public:
  void Settled(const LoanOutcome& /*outcome*/) override {}
};

}  // namespace

bool CheckScenario(const scenario::Scenario& s, unsigned jobs, scenario::PlausibilityCheck::Keep keep,
                   scenario::Findings& out, std::string& error) {
  scenario::PlausibilityCheck check(s, s.loans.size(), keep, jobs);
  CopiedLoans loans(s.loans);
  NoObserver none;
  RunSettings settings;
  settings.jobs = jobs;
  settings.plausibility = &check;
  settings.progress = false;  // a check, not a run
  RunFigures figures;
  if (!RunPayroll(s, loans, settings, none, figures, error)) return false;
  out = check.Finish(&s.loans);
  return true;
}

}  // namespace dorva::run
