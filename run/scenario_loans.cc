#include "run/scenario_loans.h"

#include <algorithm>

namespace dorva::run {

ScenarioLoans::ScenarioLoans(scenario::LoanArray& loans, std::size_t batch_loans)
    : loans_(loans), batch_loans_(std::max<std::size_t>(batch_loans, 1)), balances_(loans) {}

LoanSource::Take ScenarioLoans::Next(LoanBatch& batch, std::string& /*error*/) {
  if (next_ >= loans_.size()) return Take::kEnd;
  constexpr std::size_t kBlock = scenario::LoanArray::kBlockLoans;
  // A batch stays within one block of the array, whose loans are contiguous.
  const std::size_t block_end = (next_ / kBlock + 1) * kBlock;
  const std::size_t last = std::min({loans_.size(), next_ + batch_loans_, block_end});
  batch.first = next_;
  batch.loans = std::span(&loans_[next_], last - next_);
  next_ = last;
  return Take::kBatch;
}

}  // namespace dorva::run
