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

#include "store/record.h"
#include "store/seal.h"
#include "store/sql_backend.h"
#include "store/store.h"

namespace dorva::store {

// The loans of a batch of a period, as a run reads them and keeps their
// trace in blocks.
std::size_t BatchLoans();

class SqlStore final : public Store {
 public:
  // The store `name` (as messages show it) through `backend`, connected.
  SqlStore(std::unique_ptr<SqlBackend> backend, std::string name);

  const std::string& name() const override { return name_; }
  bool Import(const scenario::Scenario& s, const ImportRequest& request, Failure& failure) override;
  bool Migrate(int& from, Failure& failure) override;
  bool Periods(std::vector<PeriodEntry>& out, Failure& failure) override;
  bool ReadScenario(const std::string& first_day, scenario::Scenario& out, Failure& failure) override;
  std::unique_ptr<Settlement> BeginSettlement(const SettleRequest& request, Failure& failure) override;
  bool Log(StoreLog& out, Failure& failure) override;
  bool Verify(Mismatches& out, Failure& failure) override;
  bool ReadRun(const RunSelector& which, scenario::Scenario& period, StoredRun& run, LoggedRun& record,
               Failure& failure) override;
  bool Withdraw(const std::string& first_day, const Actor& actor, Withdrawal& out, Failure& failure) override;
  bool Backup(const std::string& path, Failure& failure) override;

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
  // The digest of the schema as the database describes it
  // (SqlDialect::Names::schema_query), kept as the setting schema_digest
  // when dorva makes or migrates the schema, checked on every open.
  bool SchemaDigest(std::string& hex, Failure& failure);
  bool CheckSchema(Failure& failure);
  bool ImportInTransaction(const scenario::Scenario& s, const ImportRequest& request, Failure& failure);
  // Adds `s` as the period [first_day, last_day] with its loans and its
  // digest, `skipped` the gaps it leaves.
  bool InsertPeriod(const scenario::Scenario& s, const std::string& first_day, const std::string& last_day,
                    const std::string& skipped, const Actor& actor, std::int64_t& period_id,
                    Failure& failure);
  // The period's scenario; `committed`: other connections see it.
  bool ReadPeriodScenario(std::int64_t period_id, bool committed, scenario::Scenario& out, Failure& failure);
  // The period's scenario without its loans.
  bool ReadPeriodSetting(std::int64_t period_id, scenario::Scenario& out, Failure& failure);
  bool LoanCount(std::int64_t period_id, std::size_t& loans, Failure& failure);
  // The committed period's loans in batches as a run takes them, checked
  // against the period's digest (`setting`: its scenario without loans).
  std::unique_ptr<PeriodLoans> StreamLoans(std::int64_t period_id, const scenario::Scenario& setting,
                                           std::size_t held, Failure& failure);
  // What run `run_id` left, checked against its seal.
  bool ReadStoredRun(std::int64_t run_id, StoredRun& out, Failure& failure);

  // The record (sql_store_record.cc). A period's digest as stored.
  struct PeriodSeal {
    std::int64_t id = 0;
    std::string first_day, last_day, skipped;
    Digest digest{}, loans{};
  };
  struct RunRow;
  struct RunContent;
  bool ReadPeriodSeal(std::int64_t period_id, PeriodSeal& out, Failure& failure);
  // `s` (its loans read) against the digest; a mismatch is a kDamaged
  // failure naming what no longer matches.
  bool CheckPeriod(const PeriodSeal& seal, const scenario::Scenario& s, Failure& failure);
  // The setting of a period of `loans` loans against the digest, before
  // its loans are read.
  bool CheckSetting(const PeriodSeal& seal, const scenario::Scenario& setting, std::size_t loans,
                    Failure& failure);
  Failure PeriodMismatch(const PeriodSeal& seal, const std::string& what) const;
  // What the seal of run `run_id` of period `period_id` chains to, and the
  // database role of this connection.
  bool RunSealInputs(std::int64_t run_id, std::int64_t period_id, std::string& db_role, Digest& period,
                     Digest& previous, Failure& failure);
  // The runs `where` selects ("WHERE r.id = $1", ""), by number.
  bool ReadRuns(const std::string& where, std::initializer_list<SqlValue> values, std::vector<RunRow>& out,
                Failure& failure);
  // What `run` left; `damage` says what of it does not read as a run's.
  // `explanations`: the loans the run explained are read too (from
  // version 5 on).
  bool ReadRunContent(const RunRow& run, RunContent& out, std::string& damage, Failure& failure,
                      bool explanations = true);
  static std::string HashContent(const RunContent& content, RunSections& sections);
  // The digest of the run's explanations, if it was asked to explain loans.
  static std::optional<Digest> ExplanationsOf(const RunContent& content);
  // What of `run` no longer matches its seal; "" when all does.
  static std::string RunMismatch(const RunRow& run, const RunContent& content, const std::string& damage,
                                 const Digest& period, const Digest& previous);
  // `run` read and checked; a mismatch is a kDamaged failure naming it.
  bool CheckedRun(const RunRow& run, RunContent& content, Failure& failure);
  static void ToStoredRun(const RunContent& content, StoredRun& out);
  // Version 4's migration: older runs moved into calls and trace blocks,
  // then every period digested and every run sealed.
  bool MoveOlderRuns(Failure& failure);
  bool SealAll(Failure& failure);
  // A value of the store that its checks should have kept out.
  bool BadValue(const std::string& where, Failure& failure) const;

  std::unique_ptr<SqlBackend> backend_;
  const SqlDialect& dialect_;
  std::string name_;
  int version_ = 0;  // the schema version read last (0: a database without tables)
};

}  // namespace dorva::store

#endif  // DORVA_STORE_SQL_STORE_H_
