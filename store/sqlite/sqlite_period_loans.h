// sqlite_period_loans.h: the loans of a committed period of a SQLite store
// as a run's loan source: batches read ahead of the run by reader threads,
// each over ranges of positions through a read-only connection of its own
// (WAL lets them read beside the run's write transaction), a bounded ring
// of batches in memory whatever the period's size. The balance of another
// loan comes from an index of keys and balances only, read on the first
// such question. Used as run::LoanSource says.
#ifndef DORVA_STORE_SQLITE_SQLITE_PERIOD_LOANS_H_
#define DORVA_STORE_SQLITE_SQLITE_PERIOD_LOANS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "run/loan_source.h"
#include "store/ring_period_loans.h"
#include "store/sqlite/sqlite_statement.h"
#include "store/store.h"

namespace dorva::store {

// "SELECT position, <loan columns> FROM loan WHERE period_id = ?1 AND
// position >= ?2 AND position < ?3 ORDER BY position".
std::string LoanRangeQuery();

// The loans of positions [from, to) into out[0 .. to - from) through `st`
// (LoanRangeQuery prepared); false with `failure`.
bool ReadLoanRange(SqliteStatement& st, const std::string& store, std::int64_t period_id, std::size_t from,
                   std::size_t to, scenario::LoanImage* out, Failure& failure);

class SqlitePeriodLoans : public RingPeriodLoans {
 public:
  struct Shape {
    std::size_t loans = 0;        // at positions 0 .. loans - 1
    std::size_t batch_loans = 0;  // loans a batch
    std::size_t held = 0;         // batches the run may hold at once
    unsigned readers = 1;         // threads that read
  };
  // `store` names the store in messages.
  SqlitePeriodLoans(std::string path, std::string store, std::int64_t period_id, const Shape& shape,
                    std::optional<LoanCheck> check);
  ~SqlitePeriodLoans() override;
  SqlitePeriodLoans(const SqlitePeriodLoans&) = delete;
  SqlitePeriodLoans& operator=(const SqlitePeriodLoans&) = delete;

  // Reads the `loans` loans of the period whole into `out`, which must be
  // empty, on `readers` threads that decode straight into it; false with
  // `failure`.
  static bool ReadAll(const std::string& path, const std::string& store, std::int64_t period_id,
                      std::size_t loans, unsigned readers, scenario::LoanArray& out, Failure& failure);

 private:
  void Read(unsigned reader);
  bool ReadBalances(std::unordered_map<std::string, double>& balances, Failure& failure) override;

  std::string path_, store_;
  std::int64_t period_id_;
  unsigned readers_count_;
  std::vector<std::thread> readers_;
};

}  // namespace dorva::store

#endif  // DORVA_STORE_SQLITE_SQLITE_PERIOD_LOANS_H_
