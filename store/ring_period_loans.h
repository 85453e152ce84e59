// ring_period_loans.h: what every backend's period loans share: the batches
// handed to the run from a LoanRing that the backend's reader threads
// fill, and other loans' balances from a table of keys and balances that
// the backend reads once, on the first settling thread that asks. The run
// calls it as run::LoanSource says; a backend only reads.
#ifndef DORVA_STORE_RING_PERIOD_LOANS_H_
#define DORVA_STORE_RING_PERIOD_LOANS_H_

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "run/loan_source.h"
#include "store/loan_ring.h"
#include "store/store.h"

namespace dorva::store {

class RingPeriodLoans : public PeriodLoans {
 public:
  std::size_t size() const final { return ring_.loans(); }
  Take Next(run::LoanBatch& batch, std::string& error) final;
  void Release(const run::LoanBatch& batch) final { ring_.Release(batch); }
  double OtherBalance(std::string_view concept_code, std::string_view loan) final;
  bool failed() const final;
  const Failure& failure() const final;

 protected:
  // The ring as LoanRing takes it.
  // `check`: the loans' digest, checked as they pass.
  RingPeriodLoans(std::size_t loans, std::size_t batch_loans, std::size_t slots,
                  std::optional<LoanCheck> check)
      : ring_(loans, batch_loans, slots) {
    if (check) ring_.CheckDigest(std::move(*check));
  }

  // The period's keys (run::BalanceKey) and balances into `balances`, the
  // first loan of each key kept; false with `failure` when the store
  // cannot be read (the balances then answer 0 as for no such loan, and
  // the run fails at the next batch it takes, before anything is kept).
  virtual bool ReadBalances(std::unordered_map<std::string, double>& balances, Failure& failure) = 0;

  LoanRing ring_;

 private:
  Failure failure_;  // of the Next that failed

  mutable std::mutex m_;
  std::once_flag balances_read_;
  std::unordered_map<std::string, double> balances_;
  std::atomic<bool> balances_failed_ = false;
  Failure balances_failure_;
};

}  // namespace dorva::store

#endif  // DORVA_STORE_RING_PERIOD_LOANS_H_
