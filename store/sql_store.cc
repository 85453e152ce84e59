/*
 * Stores periods, their loans and their runs in a database reached through SqlBackend. Import,
 * migration and settlement each work inside one write transaction, so a failure before its commit
 * leaves the store as it was. A period's digest is written with its rows and compared again when
 * the period is read, either whole or loan by loan as a run takes them. A settlement goes from
 * BeginSettlement through Start (or AddPeriod, which calls it), ReadForRun and Record for each
 * call to Commit; it works on the store's own connection, which the recorder's writer holds while
 * rows are being written.
 */
#include "store/sql_store.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <thread>

#include "dorva/field_codec.hpp"
#include "store/call_recorder.h"
#include "store/date_text.h"
#include "store/loan_columns.h"
#include "store/loan_rows.h"
#include "store/period_rules.h"
#include "store/schema.h"
#include "store/schema_version.h"
#include "store/seal.h"
#include "store/store_messages.h"

namespace dorva::store {
namespace {

// Loans a batch of a period read for a run.
constexpr std::size_t kBatchLoans = 2048;

// The tables of a period's scenario, in the order of PeriodTable.
enum PeriodTable { kConcepts, kVariables, kLoans, kPeriodTables };

Failure EmptyDatabase(const std::string& name) {
  return {FailureKind::kDamaged, name + ": not a dorva store: the database is empty"};
}

// Called only with a version other than kSchemaVersion: whatever is not newer is reported as
// older, so an equal version would get the wrong message.
Failure VersionRefused(const std::string& name, int version) {
  return version > kSchemaVersion ? Failure{FailureKind::kDamaged, NewerVersion(name, version)}
                                  : OlderVersion(name, version);
}

}  // namespace

// The variable's number is held between 1 and kBatchLoans: 5000 gives 2048, and 0 or text that is
// no number (strtoul reads it as 0) gives 1, so a batch has at least one loan.
std::size_t BatchLoans() {
  std::size_t batch = kBatchLoans;
  // For tests of the batches' edges only; nothing else sets it.
  if (const char* env = std::getenv("DORVA_STORE_BATCH_LOANS"); env != nullptr)
    batch = std::clamp<std::size_t>(std::strtoul(env, nullptr, 10), 1, kBatchLoans);
  return batch;
}

// The run in progress: the backend's write transaction holds the store
// from the choice of the period to the commit; the rows go to the
// backend's tables through a table writer beside the calls.
class SqlSettlement : public Settlement {
 public:
  // The caller has already begun the write transaction, and the settlement takes over ending it.
  // `previous` is given only when the next period is still to be added; `period` is then an empty
  // entry until AddPeriod fills it.
  SqlSettlement(SqlStore& store, const SettleRequest& request, PeriodEntry period,
                std::optional<RunRecord> replaced, PeriodEntry previous = {})
      : store_(store),
        actor_(request.actor),
        explain_(request.explain),
        period_(std::move(period)),
        replaced_(std::move(replaced)),
        previous_(std::move(previous)) {}
  // The order matters: destroying the recorder gives the connection back from the writer, and only
  // then can the rollback be sent on it. This is what undoes a settlement dropped at any point
  // before its commit, a failed Start included.
  ~SqlSettlement() override {
    calls_.reset();  // the connection is the settlement's again
    if (!committed_) store_.backend_->Rollback();
  }

  const PeriodEntry& period() const override { return period_; }
  const PeriodEntry& previous() const override { return previous_; }

  // Needs a settlement begun with request.next, since previous_.run is dereferenced without a
  // check. The previous period was committed by an earlier transaction, hence the `true`, which
  // lets other connections take part in reading its loans.
  bool ReadPrevious(scenario::Scenario& settled, StoredRun& run, Failure& failure) override {
    return store_.ReadPeriodScenario(previous_.id, true, settled, failure) &&
           store_.ReadStoredRun(previous_.run->id, run, failure);
  }

  // Takes the place of Start for a settlement of the next period: it checks the new period against
  // those in the store, inserts it, then starts the run, all in the transaction BeginSettlement
  // opened. No days to skip are passed to CheckNewPeriod, unlike an import, which hands on
  // request.skip.
  bool AddPeriod(const scenario::Scenario& s, Failure& failure) override {
    std::vector<PeriodEntry> periods;
    PeriodEntry added;
    if (!store_.Periods(periods, failure) ||
        !CheckNewPeriod(store_.name(), periods, s, {}, added.first_day, added.last_day, added.skipped,
                        failure) ||
        !store_.InsertPeriod(s, added.first_day, added.last_day, added.skipped, actor_, added.id, failure))
      return false;
    // Set only once the insert has succeeded, because Start records the run under period_.id and
    // Commit seals period_.first_day.
    period_ = added;
    added_ = true;
    return Start(failure);
  }

  // Marks the replaced run, kept whole, and opens the new one's record and
  // writer.
  bool Start(Failure& failure) {
    // Done before the new row goes in, so that the period never has two runs marked 'settled':
    // Periods joins on that status and would list the period twice.
    if (replaced_ && !store_.Query("UPDATE run SET status = 'replaced' WHERE id = $1", {replaced_->id},
                                   "marking run " + std::to_string(replaced_->id) + " replaced", failure))
      return false;
    // The row goes in with blank texts and zero counts because its id is needed at once, by
    // explain_asked and by the recorder's rows. Commit fills in the real values, and until then
    // the transaction keeps the row from being taken for a finished run.
    if (!store_.Query(
            "INSERT INTO run (period_id, status, started, ended, dorva_version, library_version, "
            "os_user, loans, rows, trace_lines) VALUES ($1, 'settled', '', '', '', '', '', 0, 0, 0) "
            "RETURNING id",
            {period_.id}, "recording the run", failure, [this](const SqlRow& row) {
              run_id_ = row.Int(0);
              return true;
            }))
      return false;
    // The loans asked to be explained, as given.
    for (std::size_t k = 0; k < explain_.size(); ++k) {
      // The position, counted from 0, keeps the order in which the loans were asked for, which the
      // digest of the explanations covers.
      if (!store_.Query(
              "INSERT INTO explain_asked (run_id, position, employee, loan) VALUES ($1, $2, $3, $4)",
              {run_id_, static_cast<std::int64_t>(k), explain_[k].employee, explain_[k].loan},
              "recording the loans to explain", failure))
        return false;
    }
    // Opened last, after the statements above, since its writer takes the connection over once it
    // has blocks to write.
    calls_ = CallRecorder::Open(*store_.backend_, run_id_, static_cast<std::int64_t>(BatchLoans()), explain_,
                                failure);
    return calls_ != nullptr;
  }

  // Gives the loans in one of two ways: a period added by this transaction is read whole into
  // out.loans and `loans` is left as it was; a committed one has only its setting in `out` and its
  // loans come through the stream. It has to come before the first Record, while the connection is
  // still free for these queries.
  bool ReadForRun(scenario::Scenario& out, std::size_t held, std::unique_ptr<PeriodLoans>& loans,
                  Failure& failure) override {
    // Other connections cannot see a period that is not committed, so it cannot be streamed and is
    // read with `committed` false on this connection.
    if (added_) return store_.ReadPeriodScenario(period_.id, false, out, failure);
    if (!store_.ReadPeriodSetting(period_.id, out, failure)) return false;
    loans = store_.StreamLoans(period_.id, out, held, failure);
    return loans != nullptr;
  }

  // The call goes to the recorder, whose writer hashes, compresses and
  // writes beside the calls.
  bool Record(const run::LoanOutcome& outcome, Failure& failure) override {
    // The recorder's Record only says that something failed; Finish is called to get the reason
    // into `failure`. The recorder is then dropped, so Record must not be called again, and Commit
    // refuses because calls_ is null.
    if (calls_->Record(outcome)) return true;
    calls_->Finish(failure);
    calls_.reset();
    return false;
  }

  // Ends the writer, seals the run, completes its row and commits, in that order. `recorded` is
  // filled before the last statements run, so it counts only when the result is true.
  bool Commit(const RunSummary& summary, RunRecord& recorded, Failure& failure) override {
    if (!calls_) {
      failure = {FailureKind::kFailed,
                 store_.name() + ": recording the run: the run's rows were not all written"};
      return false;
    }
    // Has to come first: the counts, totals and section digests below are complete only after the
    // last row is written, and the statements that follow need the connection back.
    if (!calls_->Finish(failure)) return false;
    // The end time is taken once here and then copied into both the sealed record and the row; a
    // second call to NowUtc could give another time and the row would not match its seal.
    recorded = RunRecord{run_id_,
                         period_.first_day,
                         summary.started,
                         NowUtc(),
                         summary.dorva_version,
                         summary.library_version,
                         summary.os_user,
                         summary.loans,
                         calls_->rows(),
                         calls_->trace_lines()};
    // The two empty members are db_role, handed to RunSealInputs below, and the note, which this
    // run leaves empty.
    SealedRunRecord sealed{run_id_,
                           period_.first_day,
                           recorded.started,
                           recorded.ended,
                           recorded.dorva_version,
                           recorded.library_version,
                           recorded.os_user,
                           {},
                           recorded.loans,
                           recorded.rows,
                           recorded.trace_lines,
                           calls_->totals(),
                           {},
                           summary.final_installment ? "on" : "off"};
    Digest period{}, previous{};
    // Comes before SealOf because the role and both digests are part of what the seal covers: the
    // period's digest ties the run to its data, the previous seal ties it to the run before.
    if (!store_.RunSealInputs(run_id_, period_.id, sealed.db_role, period, previous, failure)) return false;
    const std::string seal =
        DigestHex(SealOf(sealed, period, previous, calls_->sections(), calls_->explanations()));
    const std::string sections = SectionsText(calls_->sections(), calls_->explanations());
    // Each value written here is the one that was sealed. A field added to SealedRunRecord has to
    // be stored from the same variable, or the seal could not be made again from the row.
    if (!store_.Query("UPDATE run SET started = $1, ended = $2, dorva_version = $3, library_version = $4, "
                      "os_user = $5, loans = $6, rows = $7, trace_lines = $8, db_role = $9, totals = $10, "
                      "sections = $11, seal = $12, final_installment = $13 WHERE id = $14",
                      {recorded.started, recorded.ended, recorded.dorva_version, recorded.library_version,
                       recorded.os_user, recorded.loans, recorded.rows, recorded.trace_lines, sealed.db_role,
                       sealed.totals, sections, seal, sealed.final_installment, run_id_},
                      "recording the run", failure))
      return false;
    // Waits until now only to sit with the rest of the record; the older run's seal still holds,
    // since neither its status nor replaced_by is sealed.
    if (replaced_ && !store_.Query("UPDATE run SET replaced_by = $1 WHERE id = $2", {run_id_, replaced_->id},
                                   "recording the run", failure))
      return false;
    if (!store_.backend_->Commit(failure)) return false;
    // Set after the backend has committed, so a failed commit still ends in the destructor's
    // rollback.
    committed_ = true;
    return true;
  }

 private:
  // Used by the destructor for the rollback, so the store has to outlive its settlement.
  SqlStore& store_;
  Actor actor_;
  std::vector<ExplainAsked> explain_;
  PeriodEntry period_;
  // Empty when the period had no run to replace; both updates of the older run are then skipped.
  std::optional<RunRecord> replaced_;
  PeriodEntry previous_;
  bool added_ = false;  // the period is this transaction's own, unseen by other connections
  std::int64_t run_id_ = 0;
  // Null before Start has succeeded and again after a failed Record.
  std::unique_ptr<CallRecorder> calls_;
  bool committed_ = false;
};

// The dialect is read through backend_, as the parameter has been moved from by then; backend_
// must therefore stay declared before dialect_ in the class.
SqlStore::SqlStore(std::unique_ptr<SqlBackend> backend, std::string name)
    : backend_(std::move(backend)), dialect_(backend_->dialect()), name_(std::move(name)) {}

// Lets a caller write the values as a braced list. The list and the texts its values point to last
// until the call returns, so a value must not be kept for later.
bool SqlStore::Query(std::string_view sql, std::initializer_list<SqlValue> values, const std::string& doing,
                     Failure& failure, const OnRow& on_row) {
  return backend_->Query(sql, std::span<const SqlValue>(values.begin(), values.size()), doing, failure,
                         on_row);
}

// Returns false in every case, so that a reader can report damage and leave in one statement.
bool SqlStore::BadValue(const std::string& where, Failure& failure) const {
  failure = {FailureKind::kDamaged, name_ + ": " + where + ": a value the store's schema does not allow"};
  return false;
}

// Has three outcomes: version 0 for a database without tables, the stored number for a store, and
// a failure for a database that has tables but no usable version, which belongs to something else
// or is damaged.
bool SqlStore::ReadVersion(int& version, Failure& failure) {
  std::int64_t tables = 0, named = 0;
  if (!Query(dialect_.names.tables_query, {}, "reading the schema", failure, [&](const SqlRow& row) {
        tables = row.Int(0);
        named = row.Int(1);
        return true;
      }))
    return false;
  if (tables == 0) {
    version = 0;
    return true;
  }
  bool found = false;
  std::int64_t v = 0;
  // The table is queried only if the count above found it; otherwise the statement itself would
  // fail and hide the clearer message below.
  if (named != 0 && !Query("SELECT version FROM schema_version WHERE one = 1", {},
                           "reading the schema version", failure, [&](const SqlRow& row) {
                             found = row.Whole(0, v);
                             return true;
                           }))
    return false;
  // Zero is refused here because it already stands for an empty database; the upper bound keeps
  // the cast to int from changing the number.
  if (!found || v <= 0 || v > std::numeric_limits<int>::max()) {
    failure = {FailureKind::kDamaged, name_ + ": not a dorva store: the database has no schema version"};
    return false;
  }
  version = static_cast<int>(v);
  return true;
}

// Decides by mode what may be opened: an empty database in any mode but kExisting, an older store
// only in kMigrate, a newer one in none.
bool SqlStore::CheckOpened(OpenMode mode, Failure& failure) {
  if (!ReadVersion(version_, failure)) return false;
  if (version_ == 0 && mode == OpenMode::kExisting) {
    failure = EmptyDatabase(name_);
    return false;
  }
  if (version_ > kSchemaVersion ||
      (version_ != 0 && version_ < kSchemaVersion && mode != OpenMode::kMigrate)) {
    failure = VersionRefused(name_, version_);
    return false;
  }
  // Only a store of the current version is compared with its digest; an empty database has none,
  // and an older store gets a new one at the end of its migration.
  if (version_ == kSchemaVersion && !CheckSchema(failure)) return false;
  // Last, so that the backend changes its connection's settings only for a store that has passed
  // the checks.
  return backend_->Accepted(version_, failure);
}

// Hashes one text for each table or view. The line feed after each keeps the borders between rows
// in the digest: without it, rows "ab" and "c" would hash the same as "a" and "bc". BuildSchema
// stores the result and CheckSchema compares with it, so changing this form makes existing stores
// look damaged.
bool SqlStore::SchemaDigest(std::string& hex, Failure& failure) {
  Sha256 hash;
  if (!Query(dialect_.names.schema_query, {}, "reading the schema", failure, [&hash](const SqlRow& row) {
        hash.Add(row.Text(0));
        hash.Add("\n");
        return true;
      }))
    return false;
  hex = DigestHex(hash.Finish());
  return true;
}

// The schema as the database describes it against the digest kept when
// dorva made it: a table or column renamed, dropped or retyped, by a
// change outside dorva or a damaged byte, is damage, found before any
// command relies on it.
bool SqlStore::CheckSchema(Failure& failure) {
  // If the setting has no such row, `kept` stays empty and cannot equal the 64 digits of `now`, so
  // a missing digest is refused like a wrong one.
  std::string now, kept;
  if (!SchemaDigest(now, failure) || !Query("SELECT value FROM setting WHERE name = 'schema_digest'", {},
                                            "reading the schema", failure, [&kept](const SqlRow& row) {
                                              kept = std::string(row.Text(0));
                                              return true;
                                            }))
    return false;
  if (now == kept) return true;
  failure = {FailureKind::kDamaged, name_ +
                                        ": the store is damaged and cannot be read: its schema is not the "
                                        "one dorva made (a table or column was changed outside dorva, or "
                                        "its bytes were damaged)"};
  return false;
}

// Runs in the caller's transaction and leaves the commit to it. The steps after `from` up to `to`
// run in order: from 0 to 4 runs 1, 2, 3 and 4, from 3 to 4 only step 4.
bool SqlStore::BuildSchema(int from, int to, Failure& failure) {
  for (int v = from + 1; v <= to; ++v) {
    const std::string doing = "making schema version " + std::to_string(v);
    if (!backend_->Script(SchemaStep(dialect_, v), doing, failure)) return false;
    // Version 4 moves what older runs left into its tables before the old
    // ones make way for their views, then seals the record.
    if (v == 4 && !(MoveOlderRuns(failure) && backend_->Script(RecordViews(dialect_), doing, failure) &&
                    SealAll(failure)))
      return false;
  }
  // Made after the last step, as it has to describe the finished schema. Both rows are written as
  // insert or update, so the same code serves a new store and a migrated one.
  std::string digest;
  return Query(
             "INSERT INTO schema_version (one, version) VALUES (1, $1) "
             "ON CONFLICT (one) DO UPDATE SET version = excluded.version",
             {to}, "writing the schema version", failure) &&
         SchemaDigest(digest, failure) &&
         Query(
             "INSERT INTO setting (name, value) VALUES ('schema_digest', $1) "
             "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
             {digest}, "writing the schema version", failure);
}

// Commits the period, then lets the backend move a newly made store to its place. If another
// command got there first, this store is dropped, the other is checked as an existing one, and the
// import runs again from the start against its periods.
bool SqlStore::Import(const scenario::Scenario& s, const ImportRequest& request, Failure& failure) {
  if (!backend_->BeginWrite(false, failure)) return false;
  if (!ImportInTransaction(s, request, failure) || !backend_->Commit(failure)) {
    backend_->Rollback();
    return false;
  }
  bool taken = false;
  // There is no rollback on this path, because the transaction has already been committed.
  if (!backend_->PutInPlace(taken, failure)) return false;
  // Another command made the store first: the period goes into that one,
  // as into any store that exists.
  return !taken || (CheckOpened(OpenMode::kExisting, failure) && Import(s, request, failure));
}

namespace {
// The currency digits as the setting keeps them.
constexpr const char* kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
}  // namespace

bool SqlStore::ImportInTransaction(const scenario::Scenario& s, const ImportRequest& request,
                                   Failure& failure) {
  // Read again inside the transaction: another command may have made the
  // schema meanwhile.
  if (!ReadVersion(version_, failure)) return false;
  // A new store is built straight to the current version in the same transaction as its first
  // period, so no store is left with tables but no period if the import fails.
  if (version_ == 0) {
    if (!BuildSchema(0, kSchemaVersion, failure)) return false;
    version_ = kSchemaVersion;
  } else if (version_ != kSchemaVersion) {
    failure = VersionRefused(name_, version_);
    return false;
  }
  std::vector<PeriodEntry> periods;
  std::string first_day, last_day, skipped;
  std::int64_t period_id = 0;
  // Each step needs the one before: the list of periods feeds the check, and the check gives the
  // days and gaps to insert. currency_digits is used as an index into kDigits, so it has to be 0
  // to 9; without it the setting keeps its value.
  return Periods(periods, failure) &&
         CheckNewPeriod(name_, periods, s, request.skip, first_day, last_day, skipped, failure) &&
         InsertPeriod(s, first_day, last_day, skipped, request.actor, period_id, failure) &&
         (!request.currency_digits || Query("UPDATE setting SET value = $1 WHERE name = 'currency_digits'",
                                            {std::string_view(kDigits[*request.currency_digits])},
                                            "setting the currency digits", failure));
}

// `from` gets the version found, also when the migration is refused. The version is read inside
// the write transaction, so no other command can migrate in between. If it is already current, no
// step runs and only the version and digest rows are written again.
bool SqlStore::Migrate(int& from, Failure& failure) {
  if (!backend_->BeginWrite(false, failure)) return false;
  if (ReadVersion(from, failure)) {
    if (from > kSchemaVersion) {
      failure = VersionRefused(name_, from);
    } else if (from == 0) {
      failure = EmptyDatabase(name_);
    } else if (BuildSchema(from, kSchemaVersion, failure) && backend_->Commit(failure)) {
      version_ = kSchemaVersion;
      return true;
    }
  }
  backend_->Rollback();
  return false;
}

// Gives one entry for each period, by first day, with its settled run if it has one; replaced runs
// are left out by the join. With version 0 there are no tables to query, so the empty list is the
// right answer.
bool SqlStore::Periods(std::vector<PeriodEntry>& out, Failure& failure) {
  out.clear();
  if (version_ == 0) return true;
  return Query(
      "SELECT p.id, " + dialect_.DateText("p.f_ini") + ", " + dialect_.DateText("p.f_fin") +
          ", r.id, r.started, r.ended, r.dorva_version, r.library_version, r.os_user, r.loans, r.rows, "
          "r.trace_lines, p.skipped FROM period p LEFT JOIN run r ON r.period_id = p.id "
          "AND r.status = 'settled' ORDER BY p.f_ini",
      {}, "reading the periods", failure, [&out](const SqlRow& row) {
        PeriodEntry p;
        p.id = row.Int(0);
        p.first_day = std::string(row.Text(1));
        p.last_day = std::string(row.Text(2));
        // The left join gives NULL for the run's id when the period has no settled run, and p.run
        // then stays empty.
        if (!row.IsNull(3)) {
          p.run = RunRecord{row.Int(3),
                            p.first_day,
                            std::string(row.Text(4)),
                            std::string(row.Text(5)),
                            std::string(row.Text(6)),
                            std::string(row.Text(7)),
                            std::string(row.Text(8)),
                            row.Int(9),
                            row.Int(10),
                            row.Int(11)};
        }
        p.skipped = std::string(row.Text(12));
        out.push_back(std::move(p));
        return true;
      });
}

// Writes the period's row with its digests, then its concepts, variables and loans in bulk. The
// transaction is the caller's, which has to roll back after a false, since the period's row may
// already be there.
bool SqlStore::InsertPeriod(const scenario::Scenario& s, const std::string& first_day,
                            const std::string& last_day, const std::string& skipped, const Actor& actor,
                            std::int64_t& period_id, Failure& failure) {
  // The digest of what is imported, its loans hashed on every core.
  Digest loans_digest{};
  // Hashed from the scenario in memory, not from the rows, so a later read also proves that the
  // rows came back as they were given. The call fills loans_digest too, so its hex is made
  // afterwards.
  const std::string whole =
      DigestHex(ScenarioDigest(s, skipped, std::thread::hardware_concurrency(), &loans_digest));
  const std::string loans_hex = DigestHex(loans_digest), imported = NowUtc();
  // The role is an expression the database evaluates, so it is put into the text and takes no
  // parameter: twelve columns are filled from eleven values, and the numbering goes from $8 to $9
  // around it.
  if (!Query(
          "INSERT INTO period (f_ini, f_fin, dias_p, fac_seg, div_seg, skipped, imported, os_user, db_role, "
          "dorva_version, loans_digest, digest) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, " +
              std::string(dialect_.names.current_role) + ", $9, $10, $11) RETURNING id",
          {first_day, last_day, codec::LoadReal(s.tnm.data() + DORVA_TNM_DIAS_P),
           codec::LoadReal(s.tnm.data() + DORVA_TNM_FAC_SEG),
           codec::LoadReal(s.tnm.data() + DORVA_TNM_DIV_SEG), skipped, imported, actor.os_user,
           actor.dorva_version, loans_hex, whole},
          "adding the period (period, payroll_type)", failure, [&period_id](const SqlRow& row) {
            period_id = row.Int(0);
            return true;
          }))
    return false;

  // Kept in a variable because the spec below holds only a pointer to its characters.
  const std::string loan_target = "loan (period_id, position, " + LoanColumnList() + ")";
  // In the order of PeriodTable, whose values pick the table in writer.rows. The loan table has
  // two columns more than LoanColumns, the period and the position.
  const TableSpec specs[kPeriodTables] = {
      {"concept (period_id, position, code)", 3, "adding the concepts"},
      {"variable (period_id, position, name, concept, value)", 5, "adding the variables"},
      {loan_target.c_str(), static_cast<int>(LoanColumns().size()) + 2, "adding the loans"},
  };
  auto sink = backend_->OpenTables(specs, failure);
  if (!sink) return false;
  TableWriter writer(std::move(sink), kPeriodTables);
  // Here and in the loops below, values are appended in the column order of the table's spec, and
  // positions count from 0 without gaps, which LoanCount relies on.
  for (std::size_t i = 0; i < s.concepts.size(); ++i) {
    TableRows& rows = writer.rows(kConcepts);
    rows.Int(period_id);
    rows.Int(static_cast<std::int64_t>(i));
    rows.Text(s.concepts[i]);
  }
  for (std::size_t i = 0; i < s.variables.size(); ++i) {
    TableRows& rows = writer.rows(kVariables);
    rows.Int(period_id);
    rows.Int(static_cast<std::int64_t>(i));
    rows.Text(s.variables[i].name);
    rows.Text(s.variables[i].concept_code);
    rows.Text(s.variables[i].value);
  }
  for (std::size_t i = 0; i < s.loans.size(); ++i) {
    TableRows& rows = writer.rows(kLoans);
    rows.Int(period_id);
    rows.Int(static_cast<std::int64_t>(i));
    AppendLoan(rows, s.loans[i]);
    // A false means that writing has failed; the loop stops early and Finish returns the failure.
    if (!writer.Filled()) break;
  }
  return writer.Finish(failure);
}

// Reads all of a period but its loans. `out` is emptied first, so anything read into it earlier is
// lost and the loans have to come after.
bool SqlStore::ReadPeriodSetting(std::int64_t period_id, scenario::Scenario& out, Failure& failure) {
  out = scenario::Scenario{};
  bool found = false, good = false;
  if (!Query("SELECT " + dialect_.DateText("f_ini") + ", " + dialect_.DateText("f_fin") +
                 ", dias_p, fac_seg, div_seg FROM period WHERE id = $1",
             {period_id}, "reading the period", failure, [&](const SqlRow& row) {
               found = true;
               codec::PackedDate first, last;
               double reals[3];
               good = ParseDate(row.Text(0), first) && ParseDate(row.Text(1), last);
               // Columns 2, 3 and 4 are dias_p, fac_seg and div_seg. The first one that is not a
               // real ends the reading, and the values are stored only when all three are good.
               for (int k = 0; k < 3; ++k) good = good && row.Real(2 + k, reals[k]);
               // Stopping the statement is no failure of the query, so Query returns true; the
               // check of `good` after it reports the bad value.
               if (!good) return false;
               codec::StoreDate(out.cpr.data() + DORVA_CPR_F_INI, first);
               codec::StoreDate(out.cpr.data() + DORVA_CPR_F_FIN, last);
               codec::StoreReal(out.tnm.data() + DORVA_TNM_DIAS_P, reals[0]);
               codec::StoreReal(out.tnm.data() + DORVA_TNM_FAC_SEG, reals[1]);
               codec::StoreReal(out.tnm.data() + DORVA_TNM_DIV_SEG, reals[2]);
               return true;
             }))
    return false;
  if (!found || !good) return BadValue("period " + std::to_string(period_id), failure);
  // Sorted by position because the period's digest covers concepts and variables in their order;
  // another order would fail the check.
  return Query("SELECT code FROM concept WHERE period_id = $1 ORDER BY position", {period_id},
               "reading the concepts", failure,
               [&out](const SqlRow& row) {
                 out.concepts.emplace_back(row.Text(0));
                 return true;
               }) &&
         Query("SELECT name, concept, value FROM variable WHERE period_id = $1 ORDER BY position",
               {period_id}, "reading the variables", failure, [&out](const SqlRow& row) {
                 out.variables.push_back(
                     {std::string(row.Text(0)), std::string(row.Text(1)), std::string(row.Text(2))});
                 return true;
               });
}

bool SqlStore::LoanCount(std::int64_t period_id, std::size_t& loans, Failure& failure) {
  // The last position, found by the key; the readers check that every
  // position before it is there.
  return Query("SELECT coalesce(max(position) + 1, 0) FROM loan WHERE period_id = $1", {period_id},
               "reading the loans", failure, [&loans](const SqlRow& row) {
                 // Positions 0 to 4 give 5, and a period without loans gives 0 through coalesce.
                 // The lower bound keeps a negative position from becoming a huge count when cast
                 // to an unsigned size.
                 loans = static_cast<std::size_t>(std::max<std::int64_t>(0, row.Int(0)));
                 return true;
               });
}

// The setting comes first because it resets `out`, and the comparison with the seal last, when all
// it covers is there. After a false, `out` may hold part of a period and must not be used.
bool SqlStore::ReadPeriodScenario(std::int64_t period_id, bool committed, scenario::Scenario& out,
                                  Failure& failure) {
  std::size_t loans = 0;
  PeriodSeal seal;
  return ReadPeriodSetting(period_id, out, failure) && ReadPeriodSeal(period_id, seal, failure) &&
         LoanCount(period_id, loans, failure) &&
         backend_->ReadLoans(period_id, loans, committed, out.loans, failure) &&
         CheckPeriod(seal, out, failure);
}

// Checks in two stages: the setting against the seal before any loan is read, the loans only as
// the run takes them. A damaged loan can therefore show up after calls have been recorded, and the
// run must not be committed then.
std::unique_ptr<PeriodLoans> SqlStore::StreamLoans(std::int64_t period_id, const scenario::Scenario& setting,
                                                   std::size_t held, Failure& failure) {
  std::size_t loans = 0;
  PeriodSeal seal;
  if (!ReadPeriodSeal(period_id, seal, failure) || !LoanCount(period_id, loans, failure) ||
      !CheckSetting(seal, setting, loans, failure))
    return nullptr;
  // The loans' digests made by the readers, checked as the run takes them.
  LoanCheck check;
  // The setting goes in first, so that the check needs only the loans' digests, in order, to
  // arrive at the expected one.
  check.period.Setting(setting, seal.skipped);
  check.expected = seal.digest;
  check.mismatch = PeriodMismatch(seal, "its loans");  // its setting checked above
  const std::size_t batch = BatchLoans();
  return backend_->StreamLoans(period_id, loans, batch, held, std::move(check), failure);
}

bool SqlStore::ReadScenario(const std::string& first_day, scenario::Scenario& out, Failure& failure) {
  // One read transaction, so that the period is read whole as one state.
  if (!backend_->BeginRead(failure)) return false;
  std::vector<PeriodEntry> periods;
  bool ok = Periods(periods, failure);
  // Harmless when Periods has failed: the `ok` tests below keep `found` from being used, and from
  // being dereferenced at the end of the list.
  const auto found = std::find_if(periods.begin(), periods.end(),
                                  [&first_day](const PeriodEntry& p) { return p.first_day == first_day; });
  if (ok && found == periods.end()) {
    failure = {FailureKind::kRefused, NoSuchPeriod(name_, first_day, periods)};
    ok = false;
  }
  ok = ok && ReadPeriodScenario(found->id, true, out, failure);
  // Ends the read transaction on success and failure alike; it has written nothing that a commit
  // would keep.
  backend_->Rollback();
  return ok;
}

// Returns a settlement that holds the store's write transaction, or null with the transaction
// ended. With request.next it comes back not yet started: the caller reads the previous period and
// then calls AddPeriod. Otherwise its run is already open.
std::unique_ptr<Settlement> SqlStore::BeginSettlement(const SettleRequest& request, Failure& failure) {
  if (!backend_->BeginWrite(true, failure)) return nullptr;
  // From here the store is ours until the commit or the rollback.
  std::vector<PeriodEntry> periods;
  // Points into `periods`, so the settlement is given a copy of the entry before the list goes out
  // of scope.
  const PeriodEntry* chosen = nullptr;
  std::optional<RunRecord> replaced;
  if (!Periods(periods, failure) ||
      !(request.next ? ChooseLastSettled(name_, periods, chosen, failure)
                     : ChoosePeriod(name_, periods, request, chosen, replaced, failure))) {
    backend_->Rollback();
    return nullptr;
  }
  if (request.next)
    return std::make_unique<SqlSettlement>(*this, request, PeriodEntry{}, std::nullopt, *chosen);
  auto settlement = std::make_unique<SqlSettlement>(*this, request, *chosen, std::move(replaced));
  if (!settlement->Start(failure)) return nullptr;  // its destructor rolls back
  return settlement;
}

}  // namespace dorva::store
