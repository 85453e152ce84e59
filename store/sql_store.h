// sql_store.h: what the SQLite and the PostgreSQL store share above their
// SQL: the import of a period, the migration of the schema, the check of
// an opened store's version, and the choice of the period a run settles,
// each in one transaction of the backend's. A backend gives its SQL by the
// primitives below. Used from one thread, as Store says.
#ifndef DORVA_STORE_SQL_STORE_H_
#define DORVA_STORE_SQL_STORE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "store/store.h"

namespace dorva::store {

class SqlStore : public Store {
 public:
  const std::string& name() const final { return name_; }
  bool Import(const scenario::Scenario& s, Failure& failure) final;
  bool Migrate(int& from, Failure& failure) final;
  std::unique_ptr<Settlement> BeginSettlement(const SettleRequest& request, Failure& failure) final;

  // Reads the schema version of a store just opened and refuses one that
  // `mode` does not accept (empty, older, newer).
  bool CheckOpened(OpenMode mode, Failure& failure);

  // The schema version read last (0: a database without tables).
  int version = 0;

  // The backend's part, inside the transaction open.
  // The schema version: 0 for a database with no table at all.
  virtual bool ReadVersion(int& version, Failure& failure) = 0;
  // Builds the schema up from version `from` to `to`.
  virtual bool BuildSchema(int from, int to, Failure& failure) = 0;
  // Adds `s` as the period [first_day, last_day] with its loans.
  virtual bool InsertPeriod(const scenario::Scenario& s, const std::string& first_day,
                            const std::string& last_day, std::int64_t& period_id, Failure& failure) = 0;
  virtual bool Commit(Failure& failure) = 0;
  virtual void Rollback() = 0;

 protected:
  explicit SqlStore(std::string name) : name_(std::move(name)) {}
  // Opens a write transaction that holds the store against other commands:
  // for a run (`run`), refused at once or after the backend's wait, with a
  // message naming what holds it; else waiting for it.
  virtual bool BeginWrite(bool run, Failure& failure) = 0;
  // The settlement, in the open transaction, of `period` (`replaced` its
  // earlier run) or, with `next`, of the period after `period` (the last
  // settled one), to be added. Null with `failure` once rolled back.
  virtual std::unique_ptr<Settlement> MakeSettlement(const PeriodEntry& period,
                                                     std::optional<RunRecord> replaced, bool next,
                                                     Failure& failure) = 0;

  std::string name_;

 private:
  bool ImportInTransaction(const scenario::Scenario& s, Failure& failure);
};

}  // namespace dorva::store

#endif  // DORVA_STORE_SQL_STORE_H_
