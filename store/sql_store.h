// sql_store.h: the store, written once over any SQL database: the check of
// an opened store's version, the import of a period, the migration of the
// schema, the choice of the period a run settles, the settlement itself
// (replacing a run, adding the next period, recording each call, the
// commit) and the reading of a period and of a stored run. What differs
// between the databases is the backend's (sql_backend.h). Used from one
// thread, as Store says.
#ifndef DORVA_STORE_SQL_STORE_H_
#define DORVA_STORE_SQL_STORE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/sql_backend.h"
#include "store/store.h"

namespace dorva::store {

class SqlStore final : public Store {
 public:
  // The store `name` (as messages show it) through `backend`, connected.
  SqlStore(std::unique_ptr<SqlBackend> backend, std::string name);

  const std::string& name() const override { return name_; }
  bool Import(const scenario::Scenario& s, Failure& failure) override;
  bool Migrate(int& from, Failure& failure) override;
  bool Periods(std::vector<PeriodEntry>& out, Failure& failure) override;
  bool ReadScenario(const std::string& first_day, scenario::Scenario& out, Failure& failure) override;
  std::unique_ptr<Settlement> BeginSettlement(const SettleRequest& request, Failure& failure) override;

  // Reads the schema version of a store just opened, refuses one that
  // `mode` does not accept (empty, older, newer) and lets the backend
  // finish its settings.
  bool CheckOpened(OpenMode mode, Failure& failure);

 private:
  friend class SqlSettlement;

  bool Query(std::string_view sql, std::initializer_list<SqlValue> values, const std::string& doing,
             Failure& failure, const OnRow& on_row = {});
  bool ReadVersion(int& version, Failure& failure);
  bool BuildSchema(int from, int to, Failure& failure);
  bool ImportInTransaction(const scenario::Scenario& s, Failure& failure);
  // Adds `s` as the period [first_day, last_day] with its loans.
  bool InsertPeriod(const scenario::Scenario& s, const std::string& first_day, const std::string& last_day,
                    std::int64_t& period_id, Failure& failure);
  // The period's scenario; `committed`: other connections see it.
  bool ReadPeriodScenario(std::int64_t period_id, bool committed, scenario::Scenario& out, Failure& failure);
  // The period's scenario without its loans.
  bool ReadPeriodSetting(std::int64_t period_id, scenario::Scenario& out, Failure& failure);
  bool LoanCount(std::int64_t period_id, std::size_t& loans, Failure& failure);
  // The committed period's loans in batches as a run takes them.
  std::unique_ptr<PeriodLoans> StreamLoans(std::int64_t period_id, std::size_t held, Failure& failure);
  bool ReadStoredRun(std::int64_t run_id, StoredRun& out, Failure& failure);
  // A value of the store that its checks should have kept out.
  bool BadValue(const std::string& where, Failure& failure) const;

  std::unique_ptr<SqlBackend> backend_;
  const SqlDialect& dialect_;
  std::string name_;
  int version_ = 0;  // the schema version read last (0: a database without tables)
};

}  // namespace dorva::store

#endif  // DORVA_STORE_SQL_STORE_H_
