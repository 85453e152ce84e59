// postgres_period_loans.h: the loans of a committed period of a PostgreSQL
// store as a run's loan source: a thread of its own reads them through a
// connection of its own with one COPY in binary form (no value through
// text), into a bounded ring of batches ahead of the run, whatever the
// period's size. A committed period's loans never change, so the reader
// sees the same loans as the run's transaction. The balance of another
// loan comes from an index of keys and balances only, read on the first
// such question. Used as run::LoanSource says.
#ifndef DORVA_STORE_POSTGRES_POSTGRES_PERIOD_LOANS_H_
#define DORVA_STORE_POSTGRES_POSTGRES_PERIOD_LOANS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "store/ring_period_loans.h"
#include "store/store.h"

namespace dorva::store {

class PostgresPeriodLoans : public RingPeriodLoans {
 public:
  // `uri` reaches the server as the store's own connection did; `store`
  // names it in messages. `loans` at positions 0 .. loans - 1.
  PostgresPeriodLoans(std::string uri, std::string store, std::int64_t period_id, std::size_t loans,
                      std::size_t batch_loans, std::size_t held, std::optional<LoanCheck> check);
  ~PostgresPeriodLoans() override;
  PostgresPeriodLoans(const PostgresPeriodLoans&) = delete;
  PostgresPeriodLoans& operator=(const PostgresPeriodLoans&) = delete;

 private:
  void Read();
  bool ReadBalances(std::unordered_map<std::string, double>& balances, Failure& failure) override;

  std::string uri_, store_;
  std::int64_t period_id_;
  std::thread reader_;
};

}  // namespace dorva::store

#endif  // DORVA_STORE_POSTGRES_POSTGRES_PERIOD_LOANS_H_
