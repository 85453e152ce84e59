// sqlite_period_loans.h: the loans of a committed period of a SQLite store
// as a run's loan source: batches read ahead of the run by reader threads,
// each over ranges of positions through a read-only connection of its own
// (WAL lets them read beside the run's write transaction), a bounded ring
// of batches in memory whatever the period's size. The balance of another
// loan comes from an index of keys and balances only, read on the first
// such question. Used as run::LoanSource says.
#ifndef DORVA_STORE_SQLITE_PERIOD_LOANS_H_
#define DORVA_STORE_SQLITE_PERIOD_LOANS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "run/loan_source.h"
#include "store/loan_ring.h"
#include "store/sqlite_statement.h"
#include "store/store.h"

namespace dorva::store {

// One loan row into its image: the column `first` of `st` onwards, in
// LoanColumns order. False names the column in `bad`.
bool DecodeLoan(const SqliteStatement& st, int first, scenario::LoanImage& image, std::string& bad);

// "SELECT position, <loan columns> FROM loan WHERE period_id = ?1 AND
// position >= ?2 AND position < ?3 ORDER BY position".
std::string LoanRangeQuery();

class SqlitePeriodLoans : public PeriodLoans {
 public:
  struct Shape {
    std::size_t loans = 0;        // at positions 0 .. loans - 1
    std::size_t batch_loans = 0;  // loans a batch
    std::size_t held = 0;         // batches the run may hold at once
    unsigned readers = 1;         // threads that read
  };
  // `store` names the store in messages.
  SqlitePeriodLoans(std::string path, std::string store, std::int64_t period_id, const Shape& shape);
  ~SqlitePeriodLoans() override;
  SqlitePeriodLoans(const SqlitePeriodLoans&) = delete;
  SqlitePeriodLoans& operator=(const SqlitePeriodLoans&) = delete;

  // Reads the `loans` loans of the period whole into `out`, which must be
  // empty, on `readers` threads that decode straight into it; false with
  // `failure`.
  static bool ReadAll(const std::string& path, const std::string& store, std::int64_t period_id,
                      std::size_t loans, unsigned readers, scenario::LoanArray& out, Failure& failure);

  std::size_t size() const override { return ring_.loans(); }
  Take Next(run::LoanBatch& batch, std::string& error) override;
  void Release(const run::LoanBatch& batch) override { ring_.Release(batch); }
  double OtherBalance(std::string_view concept_code, std::string_view loan) override;
  bool failed() const override;
  const Failure& failure() const override;

 private:
  void Read(unsigned reader);
  void BuildBalances();

  std::string path_, store_;
  std::int64_t period_id_;
  unsigned readers_count_;
  LoanRing ring_;
  std::vector<std::thread> readers_;
  Failure failure_;  // of the Next that failed

  mutable std::mutex m_;
  std::once_flag balances_built_;
  std::unordered_map<std::string, double> balances_;
  std::atomic<bool> balances_failed_ = false;  // then the run fails at its next batch
  Failure balances_failure_;
};

}  // namespace dorva::store

#endif  // DORVA_STORE_SQLITE_PERIOD_LOANS_H_
