// store.h: a payroll kept in a database: its periods, each with the
// concept file, the variables and the loans as they stand at its start,
// and for each settled period the run that settled it (its rows, trace
// lines, write-backs and per-call facts). One interface, a SQLite and a
// PostgreSQL backend (OpenStore picks one from the STORE argument).
// A Store and what it hands out are used from one thread.
#ifndef DORVA_STORE_STORE_H_
#define DORVA_STORE_STORE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run/loan_source.h"
#include "run/run_results.h"
#include "scenario/scenario.h"
#include "store/record.h"

namespace dorva::store {

// What kind of failure a store's is; the command says what each kind
// means to its caller.
enum class FailureKind {
  kRefused,  // refused before anything changed: a lock held, no such period, a value the checks refuse
  kFailed,   // failed during the work: disk full, connection lost (nothing kept)
  kDamaged,  // the store cannot be read as a store of this version: damaged, not a store, older or newer
};

// What the command may tell the user to do about a refusal, in its own
// words (the store knows no option names).
enum class FailureHint {
  kNone,
  kReplace,       // the period is settled: settling it again would replace its run
  kNext,          // every period is settled: the next one can be made, the last run `hint_on` shown again
  kNextFollows,   // no period is settled: the next one follows the last settled one
  kSettlePeriod,  // the period starting on `hint_on` is to be settled first
  kMigrate,       // the store `hint_on` is of an older schema version: it can be migrated
  kSkipGap,       // the import would leave a gap starting on `hint_on`: it may be recorded as skipped
};

struct Failure {
  FailureKind kind = FailureKind::kRefused;
  std::string message;  // one line, naming the store as Store::name() shows it
  FailureHint hint = FailureHint::kNone;
  std::string hint_on = {};  // what the hint names, where it names something
};

// A settled period's run, as its record holds it.
struct RunRecord {
  std::int64_t id = 0;
  std::string period;          // first day, "YYYY-MM-DD"
  std::string started, ended;  // UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ"
  std::string dorva_version, library_version, os_user;
  std::int64_t loans = 0, rows = 0, trace_lines = 0;
};

// A period of the store, in the order of its first day.
struct PeriodEntry {
  std::int64_t id = 0;
  std::string first_day, last_day;  // "YYYY-MM-DD"
  std::optional<RunRecord> run;     // the run that settled it
  std::string skipped;              // the first days of the gaps its import was told to skip
};

// Who does what: the store records it with each period imported or
// withdrawn and each run.
struct Actor {
  std::string os_user, dorva_version;
};

struct ImportRequest {
  Actor actor;
  // The first days of the gaps between periods that the import may leave
  // (a time without payroll), recorded with the period.
  std::vector<std::string> skip;
  // The store's currency digits (0 to 9) from this import on, if given.
  std::optional<int> currency_digits;
};

// Which period to settle.
struct SettleRequest {
  std::optional<std::string> period;  // its first day; none: the earliest not settled
  bool replace = false;               // settle again a period already settled
  bool next = false;                  // a new period after the last settled one
  Actor actor;                        // who adds the next period
  // The loans asked to be explained, kept with the run with the lines of
  // the calls that explain them (LoanOutcome::explanation).
  std::vector<ExplainAsked> explain;
};

// Which run to read again: one by its number, or the current run of a
// period.
struct RunSelector {
  std::optional<std::string> period;
  std::optional<std::int64_t> run;
};

// What a settled period's run left, as the store holds it, in the order of
// the loans: each loan's rows, write-backs (the field and its value after)
// and call facts.
struct StoredRun {
  struct Row {
    std::int64_t loan;
    run::PostedRow row;
  };
  struct Change {
    std::int64_t loan;
    std::string field, after, before;
  };
  struct Trace {
    std::int64_t loan;
    std::string lines;  // each ended by a line feed
  };
  struct Facts {
    std::int64_t loan;
    dorva_call_facts facts;
    // Where the final-installment rule lowered the installment.
    std::optional<run::FinalInstallment> final_installment;
  };
  std::vector<Row> rows;
  std::vector<Change> write_backs;
  std::vector<Facts> facts;
  std::vector<Trace> traces;  // of the loans that left trace lines
  // The loans the run explained on request, with the lines of the calls
  // that explain them (which may be none).
  std::vector<Trace> explained;
};

// A period's loans read from the store in batches as a run takes them.
// failed(): a Next failed, or a balance asked for another loan could not
// be read (the run must not be kept); failure() says why.
class PeriodLoans : public run::LoanSource {
 public:
  virtual bool failed() const = 0;
  virtual const Failure& failure() const = 0;
};

// What the run tells the store when it is done.
struct RunSummary {
  std::string started;  // as RunRecord
  std::string dorva_version, library_version, os_user;
  std::int64_t loans = 0, rows = 0, trace_lines = 0;
  bool final_installment = false;  // the host's final-installment rule was on
};

// One run in progress: a transaction that holds the store for it. Dropped
// without Commit, it is rolled back and the store is as it was.
class Settlement {
 public:
  virtual ~Settlement() = default;
  // The period being settled (with SettleRequest::next, once AddPeriod
  // has made it).
  virtual const PeriodEntry& period() const = 0;

  // With SettleRequest::next: the last settled period, its scenario as it
  // stood at its start and what its run left; then AddPeriod adds the
  // period that follows it (refused when it overlaps one of the store's)
  // and makes it the one this settlement settles.
  virtual const PeriodEntry& previous() const = 0;
  virtual bool ReadPrevious(scenario::Scenario& settled, StoredRun& run, Failure& failure) = 0;
  virtual bool AddPeriod(const scenario::Scenario& s, Failure& failure) = 0;
  // The period's scenario for the run: period, payroll type, concepts,
  // variables and loans as they stand at its start. The loans come either
  // in out.loans or, left out of it, from `loans`, which reads them in
  // batches as the run takes them (the run holding at most `held`
  // batches at once), so that a period is never in memory whole.
  virtual bool ReadForRun(scenario::Scenario& out, std::size_t held, std::unique_ptr<PeriodLoans>& loans,
                          Failure& failure) = 0;
  // Keeps what one call left (its rows, trace lines, write-backs, facts
  // and, for a loan explained on request, the lines that explain it);
  // called once per loan in scenario order.
  virtual bool Record(const run::LoanOutcome& outcome, Failure& failure) = 0;
  // Writes the run record and commits everything in one go.
  virtual bool Commit(const RunSummary& summary, RunRecord& recorded, Failure& failure) = 0;
};

class Store {
 public:
  virtual ~Store() = default;
  // The store as messages name it (a URI without its password).
  virtual const std::string& name() const = 0;

  // Adds `s` as a period, with its loans as they stand at its start, in
  // one transaction: the first period of a new store, or a later one.
  virtual bool Import(const scenario::Scenario& s, const ImportRequest& request, Failure& failure) = 0;

  // Takes a store of an older schema version to the current one in one
  // transaction; `from` tells the version it had.
  virtual bool Migrate(int& from, Failure& failure) = 0;

  // Every period, in the order of their first days.
  virtual bool Periods(std::vector<PeriodEntry>& out, Failure& failure) = 0;

  // The scenario of the period starting on `first_day`, loans as they
  // stand at its start.
  virtual bool ReadScenario(const std::string& first_day, scenario::Scenario& out, Failure& failure) = 0;

  // Opens the transaction of a run of the period `request` names; refuses
  // (kRefused) a period that does not exist or is settled, one that
  // another run is settling, and a next period when none is settled yet or
  // a period after the last settled one is in the store already.
  virtual std::unique_ptr<Settlement> BeginSettlement(const SettleRequest& request, Failure& failure) = 0;
  // The record, in one read: every period with its runs, the periods
  // withdrawn, the settings.
  virtual bool Log(StoreLog& out, Failure& failure) = 0;
  // Checks every period's digest and every run's seal and the chain;
  // what no longer matches goes to `out` (the store read whole is no
  // failure).
  virtual bool Verify(Mismatches& out, Failure& failure) = 0;
  // The run `which` names, its period's scenario as it stood at its start
  // and what the run left, each checked against its seal (a mismatch is a
  // kDamaged failure naming it).
  virtual bool ReadRun(const RunSelector& which, scenario::Scenario& period, StoredRun& run,
                       LoggedRun& record, Failure& failure) = 0;
  // Takes out the period starting on `first_day`, which no run has
  // settled, and logs it withdrawn; refused for a settled one.
  virtual bool Withdraw(const std::string& first_day, const Actor& actor, Withdrawal& out,
                        Failure& failure) = 0;
  // A consistent copy of the store into the new file `path`, while other
  // commands may use the store (SQLite).
  virtual bool Backup(const std::string& path, Failure& failure) = 0;
};

// How a command opens its store.
enum class OpenMode {
  kExisting,  // the store must exist and be of this version
  kCreate,    // a store that does not exist yet is created
  kMigrate,   // an older schema version is accepted, to be migrated
};

// The store that `target` names (a postgresql:// URI or a SQLite file).
std::unique_ptr<Store> OpenStore(const std::string& target, OpenMode mode, Failure& failure);

// Called when a command begins to wait for a SQLite store that another
// command holds for writing: the file, as it was named, and the longest
// the wait lasts before the store is refused as busy. Set once, before any
// store is opened, by the command (which says who holds it); none unless
// set. Called on the thread that waits.
using WaitNotice = void (*)(const std::string& file, int most_seconds);
void SetWaitNotice(WaitNotice notice);

}  // namespace dorva::store

#endif  // DORVA_STORE_STORE_H_
