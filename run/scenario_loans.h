// scenario_loans.h: the loans of a scenario held in memory as the run's
// loan source: batches that point into the loan array itself (so the run
// leaves the scenario's loans as the module left them), and the balances
// of other loans found through a BalanceIndex over the array. Used as
// LoanSource says, by the thread that runs the payroll and its workers.
#ifndef DORVA_RUN_SCENARIO_LOANS_H_
#define DORVA_RUN_SCENARIO_LOANS_H_

#include <cstddef>

#include "run/balance_index.h"
#include "run/loan_source.h"
#include "scenario/scenario.h"

namespace dorva::run {

class ScenarioLoans : public LoanSource {
 public:
  // Loans handed in one batch unless said otherwise.
  static constexpr std::size_t kBatchLoans = 1024;

  // Hands `loans` in batches of `batch_loans` (> 0), shorter where a
  // block of the array ends, and at the end.
  explicit ScenarioLoans(scenario::LoanArray& loans, std::size_t batch_loans = kBatchLoans);

  std::size_t size() const override { return loans_.size(); }
  Take Next(LoanBatch& batch, std::string& error) override;
  void Release(const LoanBatch& /*batch*/) override {}
  double OtherBalance(std::string_view concept_code, std::string_view loan) override {
    return balances_.Find(concept_code, loan);
  }

 private:
  scenario::LoanArray& loans_;
  std::size_t batch_loans_;
  std::size_t next_ = 0;
  BalanceIndex balances_;
};

}  // namespace dorva::run

#endif  // DORVA_RUN_SCENARIO_LOANS_H_
