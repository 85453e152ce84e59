/*
 * Serves a run's batches of loans from the ring and other loans' balances from a table read on
 * first demand, turning a failed balance read into a failure of the next batch.
 */
#include "store/ring_period_loans.h"

#include "run/balance_index.h"

namespace dorva::store {

run::LoanSource::Take RingPeriodLoans::Next(run::LoanBatch& batch, std::string& error) {
  if (balances_failed_) {
    const std::lock_guard lock(m_);
    failure_ = balances_failure_;
    error = failure_.message;
    return Take::kFailed;
  }
  const Take take = ring_.Next(batch, failure_);
  if (take == Take::kFailed) error = failure_.message;
  return take;
}

bool RingPeriodLoans::failed() const { return balances_failed_ || !failure_.message.empty(); }

const Failure& RingPeriodLoans::failure() const {
  if (!failure_.message.empty() || !balances_failed_) return failure_;
  const std::lock_guard lock(m_);
  return balances_failure_;
}

double RingPeriodLoans::OtherBalance(std::string_view concept_code, std::string_view loan) {
  // Threads that ask together wait here until the one read is done; after that balances_ is not
  // changed again, so the lookup below needs no lock.
  std::call_once(balances_read_, [this] {
    Failure failure;
    if (!ReadBalances(balances_, failure)) {
      const std::lock_guard lock(m_);
      balances_failure_ = std::move(failure);
      balances_failed_ = true;
    }
  });
  const auto it = balances_.find(run::BalanceKey(concept_code, loan));
  return it == balances_.end() ? 0.0 : it->second;
}

}  // namespace dorva::store
