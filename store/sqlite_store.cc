/*
 * Keeps periods, loans and runs in a SQLite database: OpenSqliteStore probes the file, sets up one
 * connection and wraps it in a SqliteStore. Committed loans are read over other connections, the
 * rest over this one. A run is a SqliteSettlement inside a write transaction: Start records the
 * run and makes the writer, ReadForRun gives the input, Record queues a loan's outcome, and Commit
 * waits for the writer, completes the run's row and commits. The connection has no mutex, so from
 * the first Record to Finish it belongs to the writer's thread. A settlement destroyed uncommitted
 * rolls back.
 */
#include "store/sqlite_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "dorva/field_codec.hpp"
#include "store/loan_columns.h"
#include "store/period_rules.h"
#include "store/schema_version.h"
#include "store/sql_store.h"
#include "store/sqlite_period_loans.h"
#include "store/sqlite_rows.h"
#include "store/sqlite_run_writer.h"
#include "store/sqlite_schema.h"
#include "store/sqlite_statement.h"
#include "store/store_messages.h"
#include "store/store_target.h"

namespace dorva::store {
namespace {

// How long a command waits for another one that holds the store for
// writing before it gives up.
constexpr int kBusyTimeoutMs = 30000;

// Loans a batch of a period read for a run, and threads that read them at
// most.
constexpr std::size_t kBatchLoans = 2048;
constexpr std::size_t kMaxReaders = 16;

// A failure of SQLite, in the words of SQLite. A full disk or database, an
// I/O error or memory running out are failures during the work (exit 1);
// what the user can fix (a locked store, a value the checks refuse) is 2.
Failure SqliteFailure(sqlite3* db, int rc, const std::string& store, const std::string& doing) {
  Failure f;
  // Extended codes carry the primary code in the low byte: SQLITE_CONSTRAINT_UNIQUE is 2067 = 8 *
  // 256 + 19, and the mask leaves 19, SQLITE_CONSTRAINT. Unmasked, an extended code would fall to
  // the default case.
  const int primary = rc & 0xff;
  switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      f.status = kUserError;
      f.message = store + ": " + doing + ": the store is held by another dorva command in progress";
      return f;
    case SQLITE_CONSTRAINT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      f.status = kUserError;
      break;
    default:
      f.status = kRunError;
  }
  // sqlite3_errmsg describes the latest call on the connection, so the failure must be built
  // before another call replaces the text. Without a handle only the general text of the code is
  // left.
  f.message = store + ": " + doing + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  return f;
}

class SqliteSettlement;

// Owns the connection and closes it. Settlements keep a reference to the store and borrow the
// connection through db(), so the store must outlive them.
class SqliteStore : public SqlStore {
 public:
  SqliteStore(sqlite3* db, std::string path) : SqlStore(std::move(path)), db_(db) {}
  ~SqliteStore() override { sqlite3_close_v2(db_); }

  bool ReadVersion(int& version, Failure& failure) override {
    // A database with no schema object at all is new and counts as version 0, from which
    // BuildSchema starts at step 1. Asking for schema_version at once could not tell it from a
    // database of another program.
    SqliteStatement tables(db_, "SELECT count(*) FROM sqlite_schema");
    if (tables.prepared() != SQLITE_OK || tables.Step() != SQLITE_ROW)
      return Fail(sqlite3_errcode(db_), "reading the schema", failure);
    if (tables.Int(0) == 0) {
      version = 0;
      return true;
    }
    SqliteStatement v(db_, "SELECT version FROM schema_version WHERE one = 1");
    if (v.prepared() != SQLITE_OK || v.Step() != SQLITE_ROW || v.Type(0) != SQLITE_INTEGER) {
      failure = {kUserError, name_ + ": not a dorva store: the database has no schema version"};
      return false;
    }
    version = static_cast<int>(v.Int(0));
    return true;
  }

  bool Exec(const std::string& sql, const std::string& doing, Failure& failure) {
    // sqlite3_exec runs the ';'-separated statements in turn and stops at the first that fails;
    // undoing the earlier ones is left to the caller's transaction.
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK || Fail(rc, doing, failure);
  }

  // Always false, so that a caller can fill failure and give up in one return statement.
  bool Fail(int rc, const std::string& doing, Failure& failure) {
    failure = SqliteFailure(db_, rc, name_, doing);
    return false;
  }

  bool BuildSchema(int from, int to, Failure& failure) override {
    // From 0 to 3 this runs steps 1, 2 and 3; from 2 to 3 only step 3. Step 1 creates
    // schema_version, so the version can be written only after the loop.
    for (int v = from + 1; v <= to; ++v) {
      if (!Exec(SqliteSchemaStep(v), "making schema version " + std::to_string(v), failure)) return false;
    }
    // The table holds a single row, one = 1: a new store inserts it, a migrated one already has it
    // and takes the update branch.
    return Exec("INSERT INTO schema_version (one, version) VALUES (1, " + std::to_string(to) +
                    ") ON CONFLICT (one) DO UPDATE SET version = excluded.version",
                "writing the schema version", failure);
  }

  // The result is dropped: SQLite refuses ROLLBACK when no transaction is open, as after a failed
  // Commit or an error that made it roll back by itself, and then nothing is left to undo.
  void Rollback() override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
  bool Commit(Failure& failure) override {
    // A failed COMMIT can leave the transaction open, hence the rollback. Exec has already put the
    // error into failure, before ROLLBACK changes the connection's message.
    if (Exec("COMMIT", "committing", failure)) return true;
    Rollback();
    return false;
  }

  bool Periods(std::vector<PeriodEntry>& out, Failure& failure) override;
  bool ReadScenario(const std::string& first_day, scenario::Scenario& out, Failure& failure) override;

  // `committed`: the period is committed, so that other connections see
  // it and may read its loans alongside.
  bool ReadPeriodScenario(std::int64_t period_id, bool committed, scenario::Scenario& out, Failure& failure);
  // The period's scenario without its loans.
  bool ReadPeriodSetting(std::int64_t period_id, scenario::Scenario& out, Failure& failure);
  bool ReadLoans(std::int64_t period_id, bool committed, scenario::Scenario& out, Failure& failure);
  bool LoanShape(std::int64_t period_id, SqlitePeriodLoans::Shape& shape, Failure& failure);
  std::unique_ptr<SqlitePeriodLoans> LoanReader(std::int64_t period_id, std::size_t held, Failure& failure);
  bool InsertPeriod(const scenario::Scenario& s, const std::string& first_day, const std::string& last_day,
                    std::int64_t& period_id, Failure& failure) override;
  bool ReadStoredRun(std::int64_t run_id, StoredRun& out, Failure& failure);
  bool FindPeriod(const std::string& first_day, PeriodEntry& out, bool& found, Failure& failure);

  sqlite3* db() const { return db_; }

 private:
  // BEGIN IMMEDIATE takes the database's write lock, waiting for another
  // command for the busy timeout.
  bool BeginWrite(bool /*run*/, Failure& failure) override {
    return Exec("BEGIN IMMEDIATE", "starting a transaction", failure);
  }
  std::unique_ptr<Settlement> MakeSettlement(const PeriodEntry& period, std::optional<RunRecord> replaced,
                                             bool next, Failure& failure) override;

  sqlite3* db_;
};

// The run record columns, read into a RunRecord.
constexpr char kRunColumns[] =
    "r.id, p.f_ini, r.started, r.ended, r.dorva_version, r.library_version, r.os_user, r.loans, r.rows, "
    "r.trace_lines";

// Expects the columns of kRunColumns in their order, starting at index first. Periods has four
// columns ahead of them and passes 4, so the id is column 4 and trace_lines column 13.
RunRecord ReadRun(const SqliteStatement& st, int first) {
  RunRecord r;
  r.id = st.Int(first);
  r.period = std::string(st.Text(first + 1));
  r.started = std::string(st.Text(first + 2));
  r.ended = std::string(st.Text(first + 3));
  r.dorva_version = std::string(st.Text(first + 4));
  r.library_version = std::string(st.Text(first + 5));
  r.os_user = std::string(st.Text(first + 6));
  r.loans = st.Int(first + 7);
  r.rows = st.Int(first + 8);
  r.trace_lines = st.Int(first + 9);
  return r;
}

bool SqliteStore::Periods(std::vector<PeriodEntry>& out, Failure& failure) {
  out.clear();
  // At version 0 the tables do not exist and the query could not be prepared; such a store simply
  // has no periods.
  if (version == 0) return true;
  // The partial unique index run_settled allows one settled run a period, so the join gives each
  // period once. f_ini is YYYY-MM-DD text, whose order is that of the dates.
  SqliteStatement st(db_, std::string("SELECT p.id, p.f_ini, p.f_fin, r.id IS NOT NULL, ") + kRunColumns +
                              " FROM period p LEFT JOIN run r ON r.period_id = p.id AND r.status = 'settled'"
                              " ORDER BY p.f_ini");
  if (st.prepared() != SQLITE_OK) return Fail(st.prepared(), "reading the periods", failure);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    PeriodEntry p;
    p.id = st.Int(0);
    p.first_day = std::string(st.Text(1));
    p.last_day = std::string(st.Text(2));
    if (st.Int(3) != 0) p.run = ReadRun(st, 4);
    out.push_back(std::move(p));
  }
  return rc == SQLITE_DONE || Fail(rc, "reading the periods", failure);
}

// f_ini is UNIQUE, so at most one period matches. With no match the result is still true, found is
// false and out stays as it was; only a failed read returns false.
bool SqliteStore::FindPeriod(const std::string& first_day, PeriodEntry& out, bool& found, Failure& failure) {
  std::vector<PeriodEntry> periods;
  if (!Periods(periods, failure)) return false;
  found = false;
  for (const PeriodEntry& p : periods) {
    if (p.first_day == first_day) {
      out = p;
      found = true;
    }
  }
  return true;
}

// Adds the period first, as the concepts, variables and loans carry its id. A failure part way
// leaves the rows already added to the rollback of the caller's transaction.
bool SqliteStore::InsertPeriod(const scenario::Scenario& s, const std::string& first_day,
                               const std::string& last_day, std::int64_t& period_id, Failure& failure) {
  SqliteStatement period(
      db_, "INSERT INTO period (f_ini, f_fin, dias_p, fac_seg, div_seg) VALUES (?, ?, ?, ?, ?)");
  if (period.prepared() != SQLITE_OK) return Fail(period.prepared(), "adding the period", failure);
  period.Bind(1, first_day);
  period.Bind(2, last_day);
  period.Bind(3, codec::LoadReal(s.tnm.data() + DORVA_TNM_DIAS_P));
  period.Bind(4, codec::LoadReal(s.tnm.data() + DORVA_TNM_FAC_SEG));
  period.Bind(5, codec::LoadReal(s.tnm.data() + DORVA_TNM_DIV_SEG));
  int rc = period.Step();
  if (rc != SQLITE_DONE) return Fail(rc, "adding the period (period, payroll_type)", failure);
  // period.id is an INTEGER PRIMARY KEY and thus the rowid itself, which is why the last rowid is
  // the new period's key.
  period_id = sqlite3_last_insert_rowid(db_);

  SqliteStatement concept_code(db_, "INSERT INTO concept (period_id, position, code) VALUES (?, ?, ?)");
  for (std::size_t i = 0; i < s.concepts.size(); ++i) {
    // SQLite refuses bindings on a statement that was stepped and not reset, so each turn begins
    // with a Reset; on the first it has nothing to undo.
    concept_code.Reset();
    concept_code.Bind(1, period_id);
    concept_code.Bind(2, static_cast<std::int64_t>(i));
    concept_code.Bind(3, s.concepts[i]);
    if ((rc = concept_code.Step()) != SQLITE_DONE)
      return Fail(rc, "adding concepts[" + std::to_string(i) + "]", failure);
  }
  SqliteStatement variable(
      db_, "INSERT INTO variable (period_id, position, name, concept, value) VALUES (?, ?, ?, ?, ?)");
  for (std::size_t i = 0; i < s.variables.size(); ++i) {
    variable.Reset();
    variable.Bind(1, period_id);
    variable.Bind(2, static_cast<std::int64_t>(i));
    variable.Bind(3, s.variables[i].name);
    variable.Bind(4, s.variables[i].concept_code);
    variable.Bind(5, s.variables[i].value);
    if ((rc = variable.Step()) != SQLITE_DONE)
      return Fail(rc, "adding variables[" + std::to_string(i) + "]", failure);
  }

  // The loans in blocks, many rows to a statement.
  const auto columns = LoanColumns();
  // Each row has period_id and position ahead of the loan's own columns, hence the + 2. Values are
  // bound by place, so the block must be filled in the order of this column list.
  SqliteInserter loans(db_, "loan (period_id, position, " + LoanColumnList() + ")",
                       static_cast<int>(columns.size()) + 2);
  if (loans.prepared() != SQLITE_OK) return Fail(loans.prepared(), "adding the loans", failure);
  constexpr std::size_t kBlock = 4096;
  SqliteRows block;
  // With 10000 loans the blocks are 0 to 4095, 4096 to 8191 and 8192 to 9999. Working in blocks
  // keeps the copied values of only 4096 loans in memory at a time.
  for (std::size_t first = 0; first < s.loans.size(); first += kBlock) {
    const std::size_t last = std::min(s.loans.size(), first + kBlock);
    block.Clear();
    for (std::size_t i = first; i < last; ++i) {
      const scenario::LoanImage& image = s.loans[i];
      block.Int(period_id);
      block.Int(static_cast<std::int64_t>(i));
      for (const LoanColumn& col : columns) {
        switch (col.field.kind) {
          case scenario::FieldKind::kText:
            block.Text(GetText(image, col));
            break;
          case scenario::FieldKind::kReal:
            block.Real(GetReal(image, col));
            break;
          case scenario::FieldKind::kWhole:
            block.Int(GetWhole(image, col));
            break;
          case scenario::FieldKind::kDate:
            // An empty date is kept as NULL. The column's CHECK lets it pass, because a comparison
            // with NULL is not false.
            if (const codec::PackedDate d = GetDate(image, col); d.IsEmpty()) {
              block.Null();
            } else {
              block.Text(DateText(d));
            }
            break;
        }
      }
    }
    // One statement inserts many rows, so a refused value is known only to lie somewhere in this
    // block; the message gives the block's first and last index.
    if ((rc = loans.Write(block)) != SQLITE_DONE) {
      return Fail(rc,
                  "adding loans[" + std::to_string(first) + "] to loans[" + std::to_string(last - 1) + "]",
                  failure);
    }
  }
  return true;
}

// A value of the store that its checks should have kept out.
bool BadValue(const std::string& store, const std::string& where, Failure& failure) {
  // SQLite reported no error when a value is found to be bad, so its message is left out here; it
  // would describe some other call.
  failure = {kUserError, store + ": " + where + ": a value the store's schema does not allow"};
  return false;
}

bool SqliteStore::ReadPeriodScenario(std::int64_t period_id, bool committed, scenario::Scenario& out,
                                     Failure& failure) {
  // The setting must come first: it resets out as a whole, which would discard loans already read.
  return ReadPeriodSetting(period_id, out, failure) && ReadLoans(period_id, committed, out, failure);
}

bool SqliteStore::ReadPeriodSetting(std::int64_t period_id, scenario::Scenario& out, Failure& failure) {
  out = scenario::Scenario{};
  SqliteStatement period(db_, "SELECT f_ini, f_fin, dias_p, fac_seg, div_seg FROM period WHERE id = ?");
  period.Bind(1, period_id);
  int rc = period.Step();
  if (rc != SQLITE_ROW) return Fail(rc, "reading the period", failure);
  codec::PackedDate first, last;
  // The types are tested because a NULL would otherwise read as 0.0 without any error.
  if (!ParseDate(period.Text(0), first) || !ParseDate(period.Text(1), last) ||
      period.Type(2) != SQLITE_FLOAT || period.Type(3) != SQLITE_FLOAT || period.Type(4) != SQLITE_FLOAT)
    return BadValue(name_, "period " + std::to_string(period_id), failure);
  codec::StoreDate(out.cpr.data() + DORVA_CPR_F_INI, first);
  codec::StoreDate(out.cpr.data() + DORVA_CPR_F_FIN, last);
  // The reals go back to the offsets from which InsertPeriod took them; the two places must change
  // together.
  codec::StoreReal(out.tnm.data() + DORVA_TNM_DIAS_P, period.Real(2));
  codec::StoreReal(out.tnm.data() + DORVA_TNM_FAC_SEG, period.Real(3));
  codec::StoreReal(out.tnm.data() + DORVA_TNM_DIV_SEG, period.Real(4));

  SqliteStatement concepts(db_, "SELECT code FROM concept WHERE period_id = ? ORDER BY position");
  concepts.Bind(1, period_id);
  while ((rc = concepts.Step()) == SQLITE_ROW) out.concepts.emplace_back(concepts.Text(0));
  if (rc != SQLITE_DONE) return Fail(rc, "reading the concepts", failure);

  SqliteStatement variables(
      db_, "SELECT name, concept, value FROM variable WHERE period_id = ? ORDER BY position");
  variables.Bind(1, period_id);
  while ((rc = variables.Step()) == SQLITE_ROW) {
    out.variables.push_back(
        {std::string(variables.Text(0)), std::string(variables.Text(1)), std::string(variables.Text(2))});
  }
  return rc == SQLITE_DONE || Fail(rc, "reading the variables", failure);
}

// The period's loans: ahead on reader threads through connections of
// their own when the period is committed, else (a period this transaction
// added) on the store's connection.
bool SqliteStore::LoanShape(std::int64_t period_id, SqlitePeriodLoans::Shape& shape, Failure& failure) {
  // The last position, found by the key; the readers check that every
  // position before it is there.
  SqliteStatement count(db_, "SELECT coalesce(max(position) + 1, 0) FROM loan WHERE period_id = ?");
  count.Bind(1, period_id);
  // An aggregate without GROUP BY gives one row even when the period has no loans, so any other
  // result is an error.
  const int rc = count.Step();
  if (rc != SQLITE_ROW) return Fail(rc, "reading the loans", failure);
  shape.loans = static_cast<std::size_t>(count.Int(0));
  // The default and also the upper limit of the override below. Text that is no number parses as 0
  // and is raised to 1, so the division further down never has a zero divisor.
  shape.batch_loans = kBatchLoans;
  // For tests of the batches' edges only; nothing else sets it.
  if (const char* loans = std::getenv("DORVA_STORE_BATCH_LOANS"); loans != nullptr)
    shape.batch_loans = std::clamp<std::size_t>(std::strtoul(loans, nullptr, 10), 1, kBatchLoans);
  // hardware_concurrency may return 0 when it cannot tell. At least 1 keeps the upper bound of the
  // clamp below from falling under its lower bound, which std::clamp does not allow.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // One reader for each full batch. At 2048 a batch, 10000 loans give 4 readers, 500 give 0,
  // raised to 1, and 100000 give 48, cut to 8 on a machine with 8 cores.
  shape.readers = static_cast<unsigned>(
      std::clamp<std::size_t>(shape.loans / shape.batch_loans, 1, std::min<std::size_t>(cores, kMaxReaders)));
  return true;
}

// The period's loans ahead on reader threads through connections of their
// own; the period must be committed.
std::unique_ptr<SqlitePeriodLoans> SqliteStore::LoanReader(std::int64_t period_id, std::size_t held,
                                                           Failure& failure) {
  SqlitePeriodLoans::Shape shape;
  if (!LoanShape(period_id, shape, failure)) return nullptr;
  shape.held = held;
  return std::make_unique<SqlitePeriodLoans>(name_, name_, period_id, shape);
}

bool SqliteStore::ReadLoans(std::int64_t period_id, bool committed, scenario::Scenario& out,
                            Failure& failure) {
  // Other connections see committed rows only. The loans of a period added in the open transaction
  // are invisible to them and must take the path below.
  if (committed) {
    SqlitePeriodLoans::Shape shape;
    return LoanShape(period_id, shape, failure) &&
           SqlitePeriodLoans::ReadAll(name_, name_, period_id, shape.loans, shape.readers, out.loans,
                                      failure);
  }
  SqliteStatement loans(db_, LoanRangeQuery());
  loans.Bind(1, period_id);
  loans.Bind(2, std::int64_t{0});
  loans.Bind(3, std::numeric_limits<std::int64_t>::max());
  std::string bad;
  int rc;
  while ((rc = loans.Step()) == SQLITE_ROW) {
    // The index this row must have, taken before AppendBlank makes out.loans longer. Positions 0,
    // 1, 3 fail at the third row, where 2 is expected, and the message names loans[2].position.
    const std::size_t position = out.loans.size();
    if (loans.Int(0) != static_cast<std::int64_t>(position)) bad = "position";
    // With a wrong position the decoding is skipped and no blank is appended, so bad still names
    // the position in the message.
    if (bad.empty() && DecodeLoan(loans, 1, out.loans.AppendBlank(), bad)) continue;
    return BadValue(name_, "loans[" + std::to_string(position) + "]." + bad, failure);
  }
  if (rc != SQLITE_DONE) return Fail(rc, "reading the loans", failure);
  return true;
}

bool SqliteStore::ReadScenario(const std::string& first_day, scenario::Scenario& out, Failure& failure) {
  // One read transaction, so that the period is read whole as one state.
  if (!Exec("BEGIN", "starting a read", failure)) return false;
  PeriodEntry p;
  bool found = false;
  // Each step runs only if the one before it succeeded. The comma expression fills failure and
  // yields false, which turns a period that was not found into a failed read.
  const bool ok = FindPeriod(first_day, p, found, failure) &&
                  (found || (failure = {kUserError, NoSuchPeriod(name_, first_day)}, false)) &&
                  ReadPeriodScenario(p.id, true, out, failure);
  // Nothing was written, so ROLLBACK merely ends the read transaction, after success and failure
  // alike.
  Rollback();
  return ok;
}

// The run in progress: BEGIN IMMEDIATE holds the store's write lock from
// the choice of the period to the commit.
class SqliteSettlement : public Settlement {
 public:
  // Takes either a period to settle, perhaps with the run it replaces, or only the previous
  // period, when AddPeriod is to bring the one to settle.
  SqliteSettlement(SqliteStore& store, PeriodEntry period, std::optional<RunRecord> replaced,
                   PeriodEntry previous = {})
      : store_(store),
        period_(std::move(period)),
        replaced_(std::move(replaced)),
        previous_(std::move(previous)) {}
  ~SqliteSettlement() override {
    // Joins the writer's thread and finalizes its statements before the ROLLBACK, which would
    // otherwise run on the connection while the writer is still using it.
    writer_.reset();
    if (!committed_) store_.Rollback();
  }

  const PeriodEntry& period() const override { return period_; }
  const PeriodEntry& previous() const override { return previous_; }

  bool ReadPrevious(scenario::Scenario& settled, StoredRun& run, Failure& failure) override {
    // previous_.run is used without a test, so the previous period must have a settled run. Only a
    // settlement made for a next period has previous_ filled.
    return store_.ReadPeriodScenario(previous_.id, true, settled, failure) &&
           store_.ReadStoredRun(previous_.run->id, run, failure);
  }

  bool AddPeriod(const scenario::Scenario& s, Failure& failure) override {
    // The periods are read under the write lock, so no other command can add one between
    // CheckNewPeriod and the insert.
    std::vector<PeriodEntry> periods;
    PeriodEntry added;
    if (!store_.Periods(periods, failure) ||
        !CheckNewPeriod(store_.name(), periods, s, added.first_day, added.last_day, failure) ||
        !store_.InsertPeriod(s, added.first_day, added.last_day, added.id, failure))
      return false;
    // Both are set before Start, which records the run under period_.id; added_ later keeps
    // ReadForRun on this connection.
    period_ = added;
    added_ = true;
    return Start(failure);
  }

  bool Start(Failure& failure) {
    // The old run must stop being settled before the INSERT below, or run_settled would refuse a
    // second settled run for the period. Its own row stays, marked as replaced, while its detail
    // rows go. All of this comes back if the transaction is rolled back.
    if (replaced_) {
      for (const char* sql :
           {"UPDATE run SET status = 'replaced' WHERE id = ?", "DELETE FROM result_row WHERE run_id = ?",
            "DELETE FROM trace_line WHERE run_id = ?", "DELETE FROM write_back WHERE run_id = ?",
            "DELETE FROM call_fact WHERE run_id = ?"}) {
        SqliteStatement undo(store_.db(), sql);
        undo.Bind(1, replaced_->id);
        const int rc = undo.prepared() == SQLITE_OK ? undo.Step() : undo.prepared();
        if (rc != SQLITE_DONE)
          return store_.Fail(rc, "undoing run " + std::to_string(replaced_->id), failure);
      }
    }
    // The row is made now because every detail row carries its id. The blanks and zeros only
    // satisfy the NOT NULL columns until Commit writes the real values.
    SqliteStatement run(
        store_.db(),
        "INSERT INTO run (period_id, status, started, ended, dorva_version, library_version, "
        "os_user, loans, rows, trace_lines) VALUES (?, 'settled', '', '', '', '', '', 0, 0, 0)");
    run.Bind(1, period_.id);
    const int rc = run.Step();
    if (rc != SQLITE_DONE) return store_.Fail(rc, "recording the run", failure);
    run_id_ = sqlite3_last_insert_rowid(store_.db());
    // Made after the last statement of Start, as the writer's thread works on this same
    // connection. Once it has its first set, nothing else may use the connection until Finish.
    writer_ = std::make_unique<SqliteRunWriter>(store_.db());
    if (writer_->prepared() != SQLITE_OK)
      return store_.Fail(writer_->prepared(), "recording the run", failure);
    return true;
  }

  bool ReadForRun(scenario::Scenario& out, std::size_t held, std::unique_ptr<PeriodLoans>& loans,
                  Failure& failure) override {
    // An added period is read whole into out.loans and loans is left untouched. A committed one
    // gets a reader with connections of its own, which can go on beside the writer. Both ways use
    // the store's connection first, so this call belongs before the first Record.
    if (added_) return store_.ReadPeriodScenario(period_.id, false, out, failure);
    if (!store_.ReadPeriodSetting(period_.id, out, failure)) return false;
    loans = store_.LoanReader(period_.id, held, failure);
    return loans != nullptr;
  }

  // Fills the writer's blocks; the writer inserts them beside the calls.
  bool Record(const scenario::LoanOutcome& outcome, Failure& failure) override {
    const auto position = static_cast<std::int64_t>(outcome.loan);
    SqliteRows& rows = writer_->rows(SqliteRunWriter::kRows);
    for (const scenario::PostedRow& row : outcome.rows) {
      // The values follow the column order of result_row in the writer's table list; one left out
      // would shift all those after it into the wrong columns.
      rows.Int(run_id_);
      // Counted over the whole run, because the key is (run_id, position): if the first loan posts
      // 3 rows they get 0 to 2, and the next loan starts at 3. The final count goes into the run's
      // row.
      rows.Int(row_count_++);
      rows.Int(position);
      rows.Text(row.concept_code());
      // SQLite keeps a NaN as NULL, which the amount column allows; ReadStoredRun turns it back
      // into NaN.
      rows.Real(row.amount);
    }
    SqliteRows& trace = writer_->rows(SqliteRunWriter::kTrace);
    std::string_view text = outcome.trace;
    // One row for each line, without its newline. An empty line in the middle gives an empty row,
    // but a newline at the very end adds none, since the loop stops once text is empty.
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      trace.Int(run_id_);
      trace.Int(trace_count_++);
      trace.Int(position);
      trace.Text(text.substr(0, end));
      // Without a newline the rest is the last line and is removed whole; npos + 1 would wrap to
      // 0, and the loop would never advance.
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    SqliteRows& write_backs = writer_->rows(SqliteRunWriter::kWriteBacks);
    for (const scenario::WriteBack& w : outcome.write_backs) {
      write_backs.Int(run_id_);
      write_backs.Int(position);
      write_backs.Text(w.field);
      write_backs.Text(w.before);
      write_backs.Text(w.after);
    }
    // A loan without facts gets no call_fact row, so a run may hold fewer facts than loans.
    if (outcome.has_facts) {
      const dorva_call_facts& f = outcome.facts;
      SqliteRows& facts = writer_->rows(SqliteRunWriter::kFacts);
      facts.Int(run_id_);
      facts.Int(position);
      for (const double v : {f.interest, f.installment, f.capital, f.insurance}) facts.Real(v);
      // A missing date still needs its NULL in the block: the row must have 14 values, being two
      // keys, four reals, this date and seven small numbers.
      if (const std::string fch = FactDateText(f.fch_fnl_int); fch.empty()) {
        facts.Null();
      } else {
        facts.Text(fch);
      }
      for (const unsigned char v : {f.due, f.interest_method, f.interest_generated, f.installment_bounded,
                                    f.capital_concept, f.insurance_outcome, f.write_backs})
        facts.Int(v);
    }
    // Loaned is false only after a step has failed, so Finish returns false with that error, which
    // may belong to an earlier loan. Finish also drops the writer, so no Record may follow.
    if (writer_->Loaned()) return true;
    return Finish(failure);
  }

  // Waits for the writer; false with the failure of its first failed step.
  bool Finish(Failure& failure) {
    std::string doing;
    // Joins the writer's thread, after which this thread may use the connection again.
    const int rc = writer_->Finish(doing);
    writer_.reset();
    return rc == SQLITE_DONE || store_.Fail(rc, doing, failure);
  }

  bool Commit(const RunSummary& summary, RunRecord& recorded, Failure& failure) override;

 private:
  SqliteStore& store_;
  PeriodEntry period_;
  std::optional<RunRecord> replaced_;
  PeriodEntry previous_;
  bool added_ = false;  // the period is this transaction's own, unseen by other connections
  std::int64_t run_id_ = 0;
  std::int64_t row_count_ = 0;
  std::int64_t trace_count_ = 0;
  std::unique_ptr<SqliteRunWriter> writer_;
  bool committed_ = false;
};

bool SqliteSettlement::Commit(const RunSummary& summary, RunRecord& recorded, Failure& failure) {
  // Without a writer the run was not started, or it has already failed or been finished, and there
  // is no complete run to commit.
  if (!writer_) return store_.Fail(SQLITE_MISUSE, "recording the run", failure);
  // Has to come before the statements below: sets may still be in the queue, and the connection is
  // the writer's until they are written.
  if (!Finish(failure)) return false;
  // The values are in the order of RunRecord's fields. NowUtc is taken once all rows are in, so
  // the recorded end covers the writing of the rows but not the COMMIT.
  recorded = RunRecord{run_id_,         period_.first_day,     summary.started,
                       NowUtc(),        summary.dorva_version, summary.library_version,
                       summary.os_user, summary.loans,         row_count_,
                       trace_count_};
  SqliteStatement run(
      store_.db(),
      "UPDATE run SET started = ?, ended = ?, dorva_version = ?, library_version = ?, os_user = ?, "
      "loans = ?, rows = ?, trace_lines = ? WHERE id = ?");
  run.Bind(1, recorded.started);
  run.Bind(2, recorded.ended);
  run.Bind(3, recorded.dorva_version);
  run.Bind(4, recorded.library_version);
  run.Bind(5, recorded.os_user);
  run.Bind(6, recorded.loans);
  run.Bind(7, recorded.rows);
  run.Bind(8, recorded.trace_lines);
  run.Bind(9, run_id_);
  int rc = run.Step();
  if (rc != SQLITE_DONE) return store_.Fail(rc, "recording the run", failure);
  // Links the replaced run to the one that took its place; its status was already changed in
  // Start.
  if (replaced_) {
    SqliteStatement old(store_.db(), "UPDATE run SET replaced_by = ? WHERE id = ?");
    old.Bind(1, run_id_);
    old.Bind(2, replaced_->id);
    if ((rc = old.Step()) != SQLITE_DONE) return store_.Fail(rc, "recording the run", failure);
  }
  // When this fails the transaction has been rolled back already, and committed_ stays false; the
  // destructor's second ROLLBACK then has no effect.
  if (!store_.Commit(failure)) return false;
  committed_ = true;
  return true;
}

std::unique_ptr<Settlement> SqliteStore::MakeSettlement(const PeriodEntry& period,
                                                        std::optional<RunRecord> replaced, bool next,
                                                        Failure& failure) {
  // A next period has no id yet under which a run could be recorded, so Start is left to
  // AddPeriod, and the period given here is kept as the previous one.
  if (next) return std::make_unique<SqliteSettlement>(*this, PeriodEntry{}, std::nullopt, period);
  auto settlement = std::make_unique<SqliteSettlement>(*this, period, std::move(replaced));
  if (!settlement->Start(failure)) return nullptr;  // its destructor rolls back
  return settlement;
}

bool SqliteStore::ReadStoredRun(std::int64_t run_id, StoredRun& out, Failure& failure) {
  out = StoredRun{};
  SqliteStatement rows(
      db_, "SELECT loan_position, concept, amount FROM result_row WHERE run_id = ? ORDER BY position");
  rows.Bind(1, run_id);
  int rc;
  while ((rc = rows.Step()) == SQLITE_ROW) {
    StoredRun::Row r{rows.Int(0), {}};
    // copy takes at most as many bytes as code can hold and returns how many it took, which
    // becomes the length; it adds no terminating zero.
    r.row.length = static_cast<std::uint8_t>(rows.Text(1).copy(r.row.code.data(), r.row.code.size()));
    r.row.amount = rows.Type(2) == SQLITE_NULL ? std::numeric_limits<double>::quiet_NaN() : rows.Real(2);
    out.rows.push_back(r);
  }
  if (rc != SQLITE_DONE) return Fail(rc, "reading the rows of run " + std::to_string(run_id), failure);
  SqliteStatement changes(db_,
                          "SELECT loan_position, field, after FROM write_back WHERE run_id = ? "
                          "ORDER BY loan_position, field");
  changes.Bind(1, run_id);
  while ((rc = changes.Step()) == SQLITE_ROW) {
    out.write_backs.push_back({changes.Int(0), std::string(changes.Text(1)), std::string(changes.Text(2))});
  }
  if (rc != SQLITE_DONE) return Fail(rc, "reading the write-backs of run " + std::to_string(run_id), failure);
  SqliteStatement facts(
      db_,
      "SELECT loan_position, interest, installment, capital, insurance, fch_fnl_int, due, "
      "interest_method, interest_generated, installment_bounded, capital_concept, "
      "insurance_outcome, write_backs FROM call_fact WHERE run_id = ? ORDER BY loan_position");
  facts.Bind(1, run_id);
  while ((rc = facts.Step()) == SQLITE_ROW) {
    StoredRun::Facts f{facts.Int(0), {}};
    // sqlite3_column_double gives 0.0 for NULL, which would pass for a real amount, so NULL is
    // read as NaN, the value it was stored from.
    auto real = [&facts](int i) {
      return facts.Type(i) == SQLITE_NULL ? std::numeric_limits<double>::quiet_NaN() : facts.Real(i);
    };
    f.facts.interest = real(1);
    f.facts.installment = real(2);
    f.facts.capital = real(3);
    f.facts.insurance = real(4);
    f.facts.size = sizeof(dorva_call_facts);
    // A NULL date arrives as empty text, the counterpart of Record, which stores NULL when the
    // text is empty.
    if (!ParseFactDate(facts.Text(5), f.facts.fch_fnl_int))
      return BadValue(name_, "call_fact of loan " + std::to_string(f.loan), failure);
    // Must keep the order of columns 6 to 12 of the SELECT: small[0] is due from column 6 and
    // small[6] is write_backs from column 12. The schema's checks hold these values to 7 at most,
    // so a byte is enough.
    unsigned char* small[] = {&f.facts.due,
                              &f.facts.interest_method,
                              &f.facts.interest_generated,
                              &f.facts.installment_bounded,
                              &f.facts.capital_concept,
                              &f.facts.insurance_outcome,
                              &f.facts.write_backs};
    for (int i = 0; i < 7; ++i) *small[i] = static_cast<unsigned char>(facts.Int(6 + i));
    out.facts.push_back(f);
  }
  if (rc != SQLITE_DONE) return Fail(rc, "reading the facts of run " + std::to_string(run_id), failure);
  return true;
}

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, OpenMode mode, Failure& failure) {
  // SQLite's count of the memory in use takes a lock of the whole process
  // at every allocation, which the threads that read a period would queue
  // for; nothing here reads the count. Only possible before SQLite is first
  // used, hence here and once.
  static const int no_count = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)no_count;
  std::string why;
  // The file is looked at before the open, because SQLite reads it only at the first statement and
  // would report an unsuitable one late and in general terms. A missing or empty file is accepted
  // only when a store is to be created.
  switch (ProbeSqliteFile(path, why)) {
    case SqliteFile::kDatabase:
      break;
    case SqliteFile::kMissing:
      if (mode != OpenMode::kCreate) {
        failure = {kUserError, path + ": no such store"};
        return nullptr;
      }
      break;
    case SqliteFile::kEmpty:
      if (mode != OpenMode::kCreate) {
        failure = {kUserError, path + ": not a dorva store: the file is empty"};
        return nullptr;
      }
      break;
    case SqliteFile::kNotDatabase:
      failure = {kUserError, path +
                                 ": not a SQLite database (a STORE that is not a .json scenario or a "
                                 "postgresql:// URI is a SQLite file)"};
      return nullptr;
    case SqliteFile::kUnreadable:
      failure = {kUserError, path + ": " + why};
      return nullptr;
  }
  sqlite3* db = nullptr;
  // Without the create flag a mistyped path makes no new file, and NOFOLLOW refuses a symbolic
  // link. NOMUTEX means that only one thread at a time may use the connection, which the
  // settlement keeps to by handing it to the writer and joining.
  const int flags = SQLITE_OPEN_READWRITE | (mode == OpenMode::kCreate ? SQLITE_OPEN_CREATE : 0) |
                    SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  // Wrapped before rc is tested, as SQLite usually returns a handle even when the open fails, and
  // that handle must be closed too.
  auto store = std::make_unique<SqliteStore>(db, path);
  if (rc != SQLITE_OK) {
    failure = SqliteFailure(db, rc, path, "opening");
    return nullptr;
  }
  // Set before the first statement, so that a lock held by another command is waited for up to 30
  // seconds before SQLITE_BUSY is returned.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  // A test of a full database bounds its pages; nothing else sets this.
  if (const char* pages = std::getenv("DORVA_SQLITE_MAX_PAGES"); pages != nullptr) {
    if (!store->Exec("PRAGMA max_page_count = " + std::to_string(std::strtol(pages, nullptr, 10)),
                     "bounding the pages", failure))
      return nullptr;
  }
  // SQLite leaves foreign keys off by default, keeps the setting for each connection and ignores a
  // change inside a transaction, so it is made here, before any begins.
  if (!store->Exec("PRAGMA foreign_keys = ON", "turning foreign keys on", failure)) return nullptr;
  // A run's rows are many: 64 MiB of pages before any is written ahead of
  // the commit.
  if (!store->Exec("PRAGMA cache_size = -65536", "sizing the cache", failure)) return nullptr;
  // In WAL mode NORMAL syncs at checkpoints and not at each commit: a power cut may lose the
  // latest commits but does not damage the database.
  if (!store->Exec("PRAGMA synchronous = NORMAL", "setting the synchronous mode", failure)) return nullptr;
  if (!store->CheckOpened(mode, failure)) return nullptr;
  // A new store's pages are of 64 KiB: a run appends millions of small
  // rows, and larger pages spare SQLite a third of its work on them (fewer
  // pages to balance, to put in the journal and to copy back at the
  // checkpoint). Only possible before the database is first written.
  if (store->version == 0 && !store->Exec("PRAGMA page_size = 65536", "sizing the pages", failure))
    return nullptr;
  // Comes after the page size, which can no longer be changed in WAL mode. WAL lets the loan
  // readers' connections read while the settlement holds the write lock.
  SqliteStatement wal(db, "PRAGMA journal_mode = WAL");
  if (wal.prepared() != SQLITE_OK || wal.Step() != SQLITE_ROW)
    return failure = SqliteFailure(db, sqlite3_errcode(db), path, "turning WAL on"), nullptr;
  return store;
}

}  // namespace dorva::store
