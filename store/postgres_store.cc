/*
 * Keeps periods, runs and their results in a PostgreSQL database. A settlement is one transaction:
 * BeginWrite opens it and takes an advisory lock, Start makes the run's row, Record turns outcomes
 * into COPY text, and Commit sends the rest, completes the run's row and commits; dropping the
 * settlement without a commit rolls it back. While a run records, a writer thread has the store's
 * connection, and no other query may use it until that thread has finished. Committed loans are
 * read through a further connection.
 */
#include "store/postgres_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "dorva/field_codec.hpp"
#include "store/date_text.h"
#include "store/loan_columns.h"
#include "store/period_rules.h"
#include "store/postgres_copy.h"
#include "store/postgres_period_loans.h"
#include "store/postgres_schema.h"
#include "store/schema_version.h"
#include "store/sql_store.h"
#include "store/store_messages.h"
#include "store/store_target.h"

namespace dorva::store {
namespace {

// The advisory lock that one command holds on a store while it writes it.
constexpr int kLockClass = 0x646f7276;  // "dorv"
constexpr int kLockObject = 1;
// The two numbers above in decimal, as SQL text: 0x646f7276 is 1685025398. They must change
// together, or the search for the lock's holder looks for another lock.
constexpr char kLockArgs[] = "1685025398, 1";

// Rows of a run kept before they go to the server in one COPY.
constexpr std::size_t kCopyBatchBytes = 4 << 20;

using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;
Result Wrap(PGresult* r) { return Result(r, PQclear); }

class PostgresStore : public SqlStore {
 public:
  // Takes over the connection, even a failed or null one, and closes it at the end.
  PostgresStore(PGconn* conn, std::string name, std::string uri)
      : SqlStore(std::move(name)), conn_(conn), uri_(std::move(uri)) {}
  ~PostgresStore() override { PQfinish(conn_); }

  // A failure of the server or of the connection. A lost connection, a
  // full disk or memory running out are failures during the work (exit 1);
  // a value the checks refuse or a lock held elsewhere is 2.
  bool Fail(const PGresult* r, const std::string& doing, Failure& failure) {
    std::string message = PQerrorMessage(conn_);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    // A message of several lines becomes one, joined by semicolons.
    for (std::size_t nl; (nl = message.find('\n')) != std::string::npos;) message.replace(nl, 1, "; ");
    // Null without a result, and for errors that libpq itself raised: they have no SQLSTATE.
    const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const std::string sqlstate = state != nullptr ? state : "";
    failure.status = kRunError;
    // Class 08 (connection exception) and 57P (the server shutting the
    // session down) end the connection as surely as a broken socket.
    if (PQstatus(conn_) == CONNECTION_BAD || sqlstate.starts_with("08") || sqlstate.starts_with("57P")) {
      message = "the connection to the server was lost" + (message.empty() ? "" : ": " + message);
    } else if (sqlstate.starts_with("23") || sqlstate.starts_with("22") || sqlstate.starts_with("42") ||
               sqlstate == "55P03") {
      // Class 23 is a constraint that refused, 22 a value its type cannot take, 42 a missing right
      // or object or bad syntax; 55P03 is a lock that could not be had.
      failure.status = kUserError;
    }
    failure.message = name_ + ": " + doing + ": " + message;
    // False in every case, so that callers can write ok || Fail(...).
    return false;
  }

  bool Exec(const char* sql, const std::string& doing, Failure& failure) {
    // Several statements separated by semicolons may go in one call, and the first that fails
    // stops the rest. The schema steps and the session's settings rely on this; PQexecParams would
    // refuse them.
    Result r = Wrap(PQexec(conn_, sql));
    const ExecStatusType s = PQresultStatus(r.get());
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || Fail(r.get(), doing, failure);
  }

  // A statement with its values as parameters (NULL for nullopt).
  Result Query(const char* sql, const std::vector<std::optional<std::string>>& params,
               const std::string& doing, Failure& failure, bool& ok) {
    std::vector<const char*> values;
    values.reserve(params.size());
    // The pointers go into params, which lives until the call returns; a null pointer is an SQL
    // NULL.
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    // No types are given, so the server infers them from the statement; values travel as text both
    // ways.
    Result r = Wrap(PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                 nullptr, 0));
    const ExecStatusType s = PQresultStatus(r.get());
    ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || Fail(r.get(), doing, failure);
    // Given back after a failure too: its rows mean something only when ok is true.
    return r;
  }
  bool Run(const char* sql, const std::vector<std::optional<std::string>>& params, const std::string& doing,
           Failure& failure) {
    bool ok = false;
    Query(sql, params, doing, failure, ok);
    return ok;
  }

  // COPY table (columns) FROM STDIN with `data`, rows in COPY text format.
  bool CopyIn(const std::string& target, const std::string& data, const std::string& doing,
              Failure& failure) {
    // An empty block, such as that of a run without facts, is a success and sends nothing.
    if (data.empty()) return true;
    Result r = Wrap(PQexec(conn_, ("COPY " + target + " FROM STDIN").c_str()));
    if (PQresultStatus(r.get()) != PGRES_COPY_IN) return Fail(r.get(), doing, failure);
    const bool sent = PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) == 1;
    // An error text in place of null makes the server end the COPY as failed, so that a part of
    // the data is not kept.
    if (PQputCopyEnd(conn_, sent ? nullptr : "the client stopped") != 1) return Fail(nullptr, doing, failure);
    bool ok = true;
    // The connection takes no new command until its results have been read down to null; the first
    // failure is the one kept.
    while (PGresult* end = PQgetResult(conn_)) {
      Result e = Wrap(end);
      if (ok && PQresultStatus(end) != PGRES_COMMAND_OK) ok = Fail(end, doing, failure);
    }
    // If sending failed and the server reported nothing, ok is still true here, and the failure is
    // filled in from the connection.
    return ok && (sent || Fail(nullptr, doing, failure));
  }

  // COPY (query) TO STDOUT: each row's line, without its line feed.
  template <typename OnLine>
  bool CopyOut(const std::string& query, const std::string& doing, Failure& failure, OnLine&& on_line) {
    Result r = Wrap(PQexec(conn_, ("COPY (" + query + ") TO STDOUT").c_str()));
    if (PQresultStatus(r.get()) != PGRES_COPY_OUT) return Fail(r.get(), doing, failure);
    bool ok = true;
    char* buf = nullptr;
    int n;
    while ((n = PQgetCopyData(conn_, &buf, 0)) > 0) {
      std::string_view line(buf, static_cast<std::size_t>(n));
      if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
      // Once on_line refuses a line, the rest are read and dropped, since the COPY must be read to
      // its end before the connection can go on.
      if (ok) ok = on_line(line);
      PQfreemem(buf);
    }
    // -2 is a failure, -1 the regular end.
    if (n == -2) return Fail(nullptr, doing, failure);
    while (PGresult* end = PQgetResult(conn_)) {
      Result e = Wrap(end);
      if (PQresultStatus(end) != PGRES_COMMAND_OK) return Fail(end, doing, failure);
    }
    // False with failure untouched when on_line refused: the caller has to report that itself.
    return ok;
  }

  bool Begin(Failure& failure) { return Exec("BEGIN", "starting a transaction", failure); }
  void Rollback() override { Wrap(PQexec(conn_, "ROLLBACK")); }
  bool Commit(Failure& failure) override { return Exec("COMMIT", "committing", failure); }
  // Waits for the store's lock (held until the transaction ends).
  bool Lock(Failure& failure) {
    return Exec((std::string("SELECT pg_advisory_xact_lock(") + kLockArgs + ")").c_str(), "locking the store",
                failure);
  }

  bool ReadVersion(int& version, Failure& failure) override {
    bool ok = false;
    // Over no tables bool_or is NULL, not false, so the count is tested first.
    Result tables = Query(
        "SELECT count(*), bool_or(tablename = 'schema_version') FROM pg_catalog.pg_tables "
        "WHERE schemaname = current_schema()",
        {}, "reading the schema", failure, ok);
    if (!ok) return false;
    if (std::strcmp(PQgetvalue(tables.get(), 0, 0), "0") == 0) {
      // An empty database is a store not made yet, at version 0.
      version = 0;
      return true;
    }
    if (std::strcmp(PQgetvalue(tables.get(), 0, 1), "t") != 0) {
      // Tables but no schema_version: the database belongs to something else, and no store is to
      // be made in it.
      failure = {kUserError, name_ + ": not a dorva store: the database has no schema version"};
      return false;
    }
    Result v = Query("SELECT version FROM schema_version WHERE one = 1", {}, "reading the schema version",
                     failure, ok);
    if (!ok) return false;
    if (PQntuples(v.get()) != 1) {
      failure = {kUserError, name_ + ": not a dorva store: the database has no schema version"};
      return false;
    }
    version = static_cast<int>(std::strtol(PQgetvalue(v.get(), 0, 0), nullptr, 10));
    return true;
  }

  bool BuildSchema(int from, int to, Failure& failure) override {
    // From 1 to 3 this runs steps 2 and 3. From 0, step 1 makes schema_version without a row and
    // the upsert below adds it; later upgrades update that row. The caller's transaction must span
    // all of this, or a failed step would leave a half-changed schema under the old version.
    for (int v = from + 1; v <= to; ++v) {
      if (!Exec(PostgresSchemaStep(v).c_str(), "making schema version " + std::to_string(v), failure))
        return false;
    }
    return Run(
        "INSERT INTO schema_version (one, version) VALUES (1, $1) "
        "ON CONFLICT (one) DO UPDATE SET version = excluded.version",
        {std::to_string(to)}, "writing the schema version", failure);
  }

  bool Periods(std::vector<PeriodEntry>& out, Failure& failure) override;
  bool ReadScenario(const std::string& first_day, scenario::Scenario& out, Failure& failure) override;

  // `committed`: the period is committed, so that another connection sees
  // it and reads its loans (in binary form).
  bool ReadPeriodScenario(std::int64_t period_id, bool committed, scenario::Scenario& out, Failure& failure);
  // The period's scenario without its loans.
  bool ReadPeriodSetting(std::int64_t period_id, scenario::Scenario& out, Failure& failure);
  // The loans on the store's own connection (a period of its transaction).
  bool ReadLoansHere(std::int64_t period_id, scenario::Scenario& out, Failure& failure);
  // The source of a committed period's loans, read on a connection of its own.
  std::unique_ptr<PostgresPeriodLoans> LoanReader(std::int64_t period_id, std::size_t held, Failure& failure);
  bool InsertPeriod(const scenario::Scenario& s, const std::string& first_day, const std::string& last_day,
                    std::int64_t& period_id, Failure& failure) override;
  bool ReadStoredRun(std::int64_t run_id, StoredRun& out, Failure& failure);
  PGconn* conn() const { return conn_; }

 private:
  // A run takes the store's lock or is refused at once, naming who holds
  // it; an import or a migration waits for it.
  bool BeginWrite(bool run, Failure& failure) override;
  std::unique_ptr<Settlement> MakeSettlement(const PeriodEntry& period, std::optional<RunRecord> replaced,
                                             bool next, Failure& failure) override;

  // Owned. While a run is recorded, the settlement's writer thread is the one that uses it.
  PGconn* conn_;
  std::string uri_;  // for the connections that read a period's loans; never shown
};

// A NULL gives an empty text, so a column where the two differ needs a test of its own.
std::string Text(const PGresult* r, int row, int col) {
  return std::string(PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col)));
}
// A NULL or a text that is not a number gives 0.
std::int64_t Whole(const PGresult* r, int row, int col) {
  return std::strtoll(PQgetvalue(r, row, col), nullptr, 10);
}

bool PostgresStore::Periods(std::vector<PeriodEntry>& out, Failure& failure) {
  out.clear();
  // At version 0 there are no tables to ask.
  if (version == 0) return true;
  bool ok = false;
  // The status test is part of the join: in a WHERE it would drop the periods without a settled
  // run. The index run_settled allows one such run, so a period appears once, and the period rules
  // need the order by first day.
  Result r = Query(
      "SELECT p.id, to_char(p.f_ini, 'YYYY-MM-DD'), to_char(p.f_fin, 'YYYY-MM-DD'), r.id IS NOT NULL, r.id, "
      "r.started, r.ended, r.dorva_version, r.library_version, r.os_user, r.loans, r.rows, r.trace_lines "
      "FROM period p LEFT JOIN run r ON r.period_id = p.id AND r.status = 'settled' ORDER BY p.f_ini",
      {}, "reading the periods", failure, ok);
  if (!ok) return false;
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    PeriodEntry p;
    p.id = Whole(r.get(), i, 0);
    p.first_day = Text(r.get(), i, 1);
    p.last_day = Text(r.get(), i, 2);
    if (std::strcmp(PQgetvalue(r.get(), i, 3), "t") == 0) {
      RunRecord run;
      run.id = Whole(r.get(), i, 4);
      run.period = p.first_day;
      run.started = Text(r.get(), i, 5);
      run.ended = Text(r.get(), i, 6);
      run.dorva_version = Text(r.get(), i, 7);
      run.library_version = Text(r.get(), i, 8);
      run.os_user = Text(r.get(), i, 9);
      run.loans = Whole(r.get(), i, 10);
      run.rows = Whole(r.get(), i, 11);
      run.trace_lines = Whole(r.get(), i, 12);
      p.run = run;
    }
    out.push_back(std::move(p));
  }
  return true;
}

// The shortest digits that give the same double back, so nothing is lost in a text parameter.
std::string RealText(double v) {
  std::string t;
  CopyReal(t, v);
  return t;
}

bool PostgresStore::InsertPeriod(const scenario::Scenario& s, const std::string& first_day,
                                 const std::string& last_day, std::int64_t& new_id, Failure& failure) {
  bool ok = false;
  // The period goes first: its id, known from RETURNING, starts the rows of the other tables.
  Result period = Query(
      "INSERT INTO period (f_ini, f_fin, dias_p, fac_seg, div_seg) VALUES ($1, $2, $3, $4, $5) RETURNING id",
      {first_day, last_day, RealText(codec::LoadReal(s.tnm.data() + DORVA_TNM_DIAS_P)),
       RealText(codec::LoadReal(s.tnm.data() + DORVA_TNM_FAC_SEG)),
       RealText(codec::LoadReal(s.tnm.data() + DORVA_TNM_DIV_SEG))},
      "adding the period (period, payroll_type)", failure, ok);
  if (!ok) return false;
  const std::string period_id = PQgetvalue(period.get(), 0, 0);
  new_id = std::strtoll(period_id.c_str(), nullptr, 10);

  std::string data;
  // For period 7, the first concept's row is 7, tab, 0, tab, its code and a line feed. The index
  // is stored as the position, by which reading restores the order.
  for (std::size_t i = 0; i < s.concepts.size(); ++i) {
    data += period_id + "\t" + std::to_string(i) + "\t";
    CopyText(data, s.concepts[i]);
    CopyEnd(data);
  }
  if (!CopyIn("concept (period_id, position, code)", data, "adding the concepts", failure)) return false;
  data.clear();
  for (std::size_t i = 0; i < s.variables.size(); ++i) {
    data += period_id + "\t" + std::to_string(i) + "\t";
    CopyText(data, s.variables[i].name);
    CopyNext(data);
    CopyText(data, s.variables[i].concept_code);
    CopyNext(data);
    CopyText(data, s.variables[i].value);
    CopyEnd(data);
  }
  if (!CopyIn("variable (period_id, position, name, concept, value)", data, "adding the variables", failure))
    return false;

  const std::string target = "loan (period_id, position, " + LoanColumnList() + ")";
  data.clear();
  for (std::size_t i = 0; i < s.loans.size(); ++i) {
    const scenario::LoanImage& image = s.loans[i];
    data += period_id + "\t" + std::to_string(i);
    // The fields follow LoanColumns, and so must the column list in target.
    for (const LoanColumn& col : LoanColumns()) {
      CopyNext(data);
      switch (col.field.kind) {
        case scenario::FieldKind::kText:
          CopyText(data, GetText(image, col));
          break;
        case scenario::FieldKind::kReal:
          CopyReal(data, GetReal(image, col));
          break;
        case scenario::FieldKind::kWhole:
          CopyWhole(data, GetWhole(image, col));
          break;
        case scenario::FieldKind::kDate: {
          const codec::PackedDate d = GetDate(image, col);
          // An empty date is stored as NULL, which the loan table's date columns allow.
          if (d.IsEmpty()) {
            CopyNull(data);
          } else {
            data += DateText(d);
          }
          break;
        }
      }
    }
    CopyEnd(data);
    // Tested after a whole row, so a block may pass 4194304 bytes by part of a row but no COPY
    // ends within one. The last loan sends what is left; without loans nothing is sent.
    if (data.size() >= kCopyBatchBytes || i + 1 == s.loans.size()) {
      if (!CopyIn(target, data, "adding the loans", failure)) return false;
      data.clear();
    }
  }
  return true;
}

bool BadValue(const std::string& store, const std::string& where, Failure& failure) {
  failure = {kUserError, store + ": " + where + ": a value the store's schema does not allow"};
  return false;
}

// Loans a batch of a period read for a run.
constexpr std::size_t kBatchLoans = 2048;

bool PostgresStore::ReadPeriodScenario(std::int64_t period_id, bool committed, scenario::Scenario& out,
                                       Failure& failure) {
  if (!ReadPeriodSetting(period_id, out, failure)) return false;
  if (!committed) return ReadLoansHere(period_id, out, failure);
  // One batch held at a time is enough, as each is released before the next is asked for.
  auto reader = LoanReader(period_id, 1, failure);
  if (!reader) return false;
  // The loans are made at once, blank, so that a batch can be copied to the place its first index
  // gives.
  out.loans.MakeBlank(reader->size());
  run::LoanBatch batch;
  std::string error;
  run::LoanSource::Take take;
  while ((take = reader->Next(batch, error)) == run::LoanSource::Take::kBatch) {
    std::copy(batch.loans.begin(), batch.loans.end(), &out.loans[batch.first]);
    reader->Release(batch);
  }
  // The batches copied before a failure stay in out, so it must not be used then.
  if (take == run::LoanSource::Take::kFailed) failure = reader->failure();
  return take == run::LoanSource::Take::kEnd;
}

std::unique_ptr<PostgresPeriodLoans> PostgresStore::LoanReader(std::int64_t period_id, std::size_t held,
                                                               Failure& failure) {
  bool ok = false;
  // Positions start at 0, so the highest plus one is the number of loans: 4 gives 5. Without loans
  // max is NULL and coalesce gives 0.
  Result count = Query("SELECT coalesce(max(position) + 1, 0) FROM loan WHERE period_id = $1",
                       {std::to_string(period_id)}, "reading the loans", failure, ok);
  if (!ok) return nullptr;
  // The variable below can only lower this: 0 or a text that is no number becomes 1, and 5000
  // becomes 2048.
  std::size_t batch = kBatchLoans;
  // For tests of the batches' edges only; nothing else sets it.
  if (const char* loans = std::getenv("DORVA_STORE_BATCH_LOANS"); loans != nullptr)
    batch = std::clamp<std::size_t>(std::strtoul(loans, nullptr, 10), 1, kBatchLoans);
  return std::make_unique<PostgresPeriodLoans>(
      uri_, name_, period_id, std::strtoull(PQgetvalue(count.get(), 0, 0), nullptr, 10), batch, held);
}

bool PostgresStore::ReadPeriodSetting(std::int64_t period_id, scenario::Scenario& out, Failure& failure) {
  // Starts from a blank scenario, so nothing of an earlier read remains, and the parts of cpr and
  // tnm not set below keep their initial values.
  out = scenario::Scenario{};
  const std::string id = std::to_string(period_id);
  bool ok = false;
  Result period = Query(
      "SELECT to_char(f_ini, 'YYYY-MM-DD'), to_char(f_fin, 'YYYY-MM-DD'), dias_p, fac_seg, div_seg "
      "FROM period WHERE id = $1",
      {id}, "reading the period", failure, ok);
  if (!ok) return false;
  codec::PackedDate first, last;
  double reals[3];
  // An id without a row ends here too, as a bad value.
  if (PQntuples(period.get()) != 1 || !ParseDate(Text(period.get(), 0, 0), first) ||
      !ParseDate(Text(period.get(), 0, 1), last) || !ParseCopyReal(Text(period.get(), 0, 2), reals[0]) ||
      !ParseCopyReal(Text(period.get(), 0, 3), reals[1]) ||
      !ParseCopyReal(Text(period.get(), 0, 4), reals[2]))
    return BadValue(name_, "period " + id, failure);
  codec::StoreDate(out.cpr.data() + DORVA_CPR_F_INI, first);
  codec::StoreDate(out.cpr.data() + DORVA_CPR_F_FIN, last);
  codec::StoreReal(out.tnm.data() + DORVA_TNM_DIAS_P, reals[0]);
  codec::StoreReal(out.tnm.data() + DORVA_TNM_FAC_SEG, reals[1]);
  codec::StoreReal(out.tnm.data() + DORVA_TNM_DIV_SEG, reals[2]);

  Result concepts = Query("SELECT code FROM concept WHERE period_id = $1 ORDER BY position", {id},
                          "reading the concepts", failure, ok);
  if (!ok) return false;
  for (int i = 0; i < PQntuples(concepts.get()); ++i) out.concepts.push_back(Text(concepts.get(), i, 0));
  Result variables = Query("SELECT name, concept, value FROM variable WHERE period_id = $1 ORDER BY position",
                           {id}, "reading the variables", failure, ok);
  if (!ok) return false;
  for (int i = 0; i < PQntuples(variables.get()); ++i) {
    out.variables.push_back(
        {Text(variables.get(), i, 0), Text(variables.get(), i, 1), Text(variables.get(), i, 2)});
  }

  return true;
}

bool PostgresStore::ReadLoansHere(std::int64_t period_id, scenario::Scenario& out, Failure& failure) {
  const std::string id = std::to_string(period_id);
  // The loans in bulk: COPY takes no parameters, so the period's id goes
  // in through a temporary table the query joins.
  if (!Exec("CREATE TEMPORARY TABLE IF NOT EXISTS dorva_reading (period_id bigint) ON COMMIT DELETE ROWS",
            "reading the loans", failure) ||
      !Run("INSERT INTO dorva_reading (period_id) VALUES ($1)", {id}, "reading the loans", failure))
    return false;
  std::string select = "SELECT ";
  for (const LoanColumn& col : LoanColumns()) {
    // The seven characters are those of SELECT and its space: a longer text already has a column,
    // so a comma is due.
    if (select.size() > 7) select += ", ";
    select += col.field.kind == scenario::FieldKind::kDate ? "to_char(l." + col.name + ", 'YYYY-MM-DD')"
                                                           : "l." + col.name;
  }
  select += " FROM loan l JOIN dorva_reading r ON l.period_id = r.period_id ORDER BY l.position";
  const auto columns = LoanColumns();
  std::vector<std::string> fields;
  std::vector<bool> nulls;
  bool bad = false;
  std::string bad_where;
  const bool read = CopyOut(select, "reading the loans", failure, [&](std::string_view line) {
    SplitCopyRow(line, fields, nulls);
    // Added before the line is checked, so that its index, the size less one, can name the loan in
    // a failure; after a refusal out keeps this loan half filled.
    scenario::LoanImage& image = out.loans.AppendBlank();
    const std::string where = "loans[" + std::to_string(out.loans.size() - 1) + "]";
    if (fields.size() != columns.size()) {
      bad = true;
      bad_where = where;
      return false;
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const LoanColumn& col = columns[c];
      bool field_ok = true;
      switch (col.field.kind) {
        case scenario::FieldKind::kText:
          field_ok = !nulls[c] && SetText(image, col, fields[c]);
          break;
        case scenario::FieldKind::kReal: {
          double v = 0;
          field_ok = !nulls[c] && ParseCopyReal(fields[c], v);
          SetReal(image, col, v);
          break;
        }
        case scenario::FieldKind::kWhole: {
          const long long v = std::strtoll(fields[c].c_str(), nullptr, 10);
          // The range is tested on the wide value, as the cast below would not report a value that
          // does not fit; a NULL reads as 0 and is refused by its flag.
          field_ok = !nulls[c] && v >= INT32_MIN && v <= INT32_MAX;
          SetWhole(image, col, static_cast<std::int32_t>(v));
          break;
        }
        case scenario::FieldKind::kDate: {
          codec::PackedDate d;
          // A NULL leaves the date as it was made.
          field_ok = nulls[c] || ParseDate(fields[c], d);
          SetDate(image, col, d);
          break;
        }
      }
      if (!field_ok) {
        bad = true;
        bad_where = where + "." + col.name;
        return false;
      }
    }
    return true;
  });
  // Tested before read: a refused line makes CopyOut return false without filling failure.
  if (bad) return BadValue(name_, bad_where, failure);
  // Emptied at once: a second read in the same transaction would otherwise join the ids of both
  // periods and mix their loans.
  return read && Exec("DELETE FROM dorva_reading", "reading the loans", failure);
}

bool PostgresStore::ReadScenario(const std::string& first_day, scenario::Scenario& out, Failure& failure) {
  if (!Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", "starting a read", failure)) return false;
  std::vector<PeriodEntry> periods;
  bool ok = Periods(periods, failure);
  const PeriodEntry* found = nullptr;
  for (const PeriodEntry& p : periods) {
    if (p.first_day == first_day) found = &p;
  }
  // ok is tested as well, so that a failed query is not reported as a missing period.
  if (ok && found == nullptr) {
    failure = {kUserError, NoSuchPeriod(name_, first_day)};
    ok = false;
  }
  // A read-only transaction cannot fill the temporary table: read in a
  // transaction of its own instead.
  Rollback();
  if (!ok) return false;
  if (!Begin(failure)) return false;
  // The period was seen by a transaction that had written nothing, so it is committed and the
  // reader's own connection finds it.
  ok = ReadPeriodScenario(found->id, true, out, failure);
  Rollback();
  return ok;
}

// A run's rows, trace lines, write-backs and facts in COPY text form, one
// block of each table.
struct CopySet {
  // Each is the data of one COPY; an empty one sends nothing.
  std::string rows, trace, write_backs, facts;
  std::size_t bytes() const { return rows.size() + trace.size() + write_backs.size() + facts.size(); }
};

// Sends a run's COPY blocks to the server on a thread of its own, so that
// the calls go on while the server takes them; the store's connection is
// the writer's from the first block to Finish. At most two blocks wait,
// which bounds the memory; the first failure stops it.
class CopyWriter {
 public:
  using Send = std::function<bool(const CopySet&, Failure&)>;
  explicit CopyWriter(Send send) : send_(std::move(send)), thread_([this] { Work(); }) {}
  ~CopyWriter() {
    {
      // Sets still waiting are dropped, as the work is being given up; one already being sent is
      // finished before the join returns.
      const std::lock_guard lock(m_);
      done_ = true;
      queue_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  CopyWriter(const CopyWriter&) = delete;
  CopyWriter& operator=(const CopyWriter&) = delete;

  // Queues `set`; false once a block has failed.
  bool HandOn(CopySet&& set) {
    std::unique_lock lock(m_);
    // The set being sent has left the queue, so two can wait while a third is on its way: at 4 MiB
    // each, about 12 MiB beside what the caller holds. A failure also ends the wait, or the caller
    // would hang once the thread is gone.
    changed_.wait(lock, [this] { return queue_.size() < 2 || failed_; });
    if (failed_) return false;
    queue_.push_back(std::move(set));
    lock.unlock();
    changed_.notify_all();
    return true;
  }
  // Waits until every block is sent; false with the failure.
  bool Finish(Failure& failure) {
    {
      const std::lock_guard lock(m_);
      // Says that no more sets come. The thread leaves when the queue is empty, so sets still
      // waiting are sent first.
      done_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    // Read without the lock, as the thread has ended.
    if (failed_) failure = failure_;
    return !failed_;
  }
  bool failed(Failure& failure) {
    // The thread may still be running here, unlike at the end of Finish.
    const std::lock_guard lock(m_);
    if (failed_) failure = failure_;
    return failed_;
  }

 private:
  void Work() {
    std::unique_lock lock(m_);
    for (;;) {
      changed_.wait(lock, [this] { return !queue_.empty() || done_; });
      // Woken with nothing queued means done; when sets are left as well, they go first.
      if (queue_.empty()) return;
      CopySet set = std::move(queue_.front());
      queue_.pop_front();
      // Sending can take long; without the lock held, the caller can queue the next set meanwhile.
      lock.unlock();
      changed_.notify_all();
      Failure failure;
      const bool sent = send_(set, failure);
      lock.lock();
      if (!sent) {
        failed_ = true;
        failure_ = failure;
        // A failed COPY leaves a transaction that cannot be committed, so the sets still waiting
        // are not worth sending.
        queue_.clear();
        changed_.notify_all();
        return;
      }
    }
  }

  Send send_;
  std::mutex m_;
  // Serves both sides: the caller waits on it for room, the thread for work or the end.
  std::condition_variable changed_;
  std::deque<CopySet> queue_;
  bool done_ = false;
  bool failed_ = false;
  Failure failure_;
  std::thread thread_;  // last: it starts once the members above are made
};

// One settlement, working inside the store's open transaction. It is made either with the period
// to settle and perhaps the run to replace, or with the previous period alone, when AddPeriod
// gives it its own. Start must come before Record, because the rows carry the run's id. Once the
// first blocks have gone to the writer, the connection is free again only when the writer has
// finished or is gone. The store must outlive it.
class PostgresSettlement : public Settlement {
 public:
  PostgresSettlement(PostgresStore& store, PeriodEntry period, std::optional<RunRecord> replaced,
                     PeriodEntry previous = {})
      : store_(store),
        period_(std::move(period)),
        replaced_(std::move(replaced)),
        previous_(std::move(previous)) {}
  ~PostgresSettlement() override {
    writer_.reset();  // the connection is the settlement's again
    // Also after a failed Commit, so the connection does not stay inside a broken transaction.
    if (!committed_) store_.Rollback();
  }

  const PeriodEntry& period() const override { return period_; }
  const PeriodEntry& previous() const override { return previous_; }

  // Needs a previous period that has a run, as ChooseLastSettled picks it; in a settlement made
  // without one, previous_.run is empty and must not be read.
  bool ReadPrevious(scenario::Scenario& settled, StoredRun& run, Failure& failure) override {
    return store_.ReadPeriodScenario(previous_.id, true, settled, failure) &&
           store_.ReadStoredRun(previous_.run->id, run, failure);
  }

  bool AddPeriod(const scenario::Scenario& s, Failure& failure) override {
    std::vector<PeriodEntry> periods;
    PeriodEntry added;
    // The periods are read again inside the transaction, so the rules judge what is stored at this
    // point.
    if (!store_.Periods(periods, failure) ||
        !CheckNewPeriod(store_.name(), periods, s, added.first_day, added.last_day, failure) ||
        !store_.InsertPeriod(s, added.first_day, added.last_day, added.id, failure))
      return false;
    period_ = added;
    added_ = true;
    return Start(failure);
  }

  bool Start(Failure& failure) {
    // The old run is marked before the new one is inserted, because run_settled allows a single
    // settled run a period. Its results are deleted but its own row stays as a record; the trigger
    // on run would refuse to delete it.
    if (replaced_) {
      const std::string id = std::to_string(replaced_->id);
      for (const char* sql :
           {"UPDATE run SET status = 'replaced' WHERE id = $1", "DELETE FROM result_row WHERE run_id = $1",
            "DELETE FROM trace_line WHERE run_id = $1", "DELETE FROM write_back WHERE run_id = $1",
            "DELETE FROM call_fact WHERE run_id = $1"}) {
        if (!store_.Run(sql, {id}, "undoing run " + id, failure)) return false;
      }
    }
    bool ok = false;
    // The row is made first for its id, which starts each line sent by COPY; Commit puts the real
    // values over the empty ones.
    Result run = store_.Query(
        "INSERT INTO run (period_id, status, started, ended, dorva_version, library_version, os_user, loans, "
        "rows, trace_lines) VALUES ($1, 'settled', '', '', '', '', '', 0, 0, 0) RETURNING id",
        {std::to_string(period_.id)}, "recording the run", failure, ok);
    if (!ok) return false;
    run_id_ = PQgetvalue(run.get(), 0, 0);
    return true;
  }

  bool ReadForRun(scenario::Scenario& out, std::size_t held, std::unique_ptr<PeriodLoans>& loans,
                  Failure& failure) override {
    // The loans are then in out, and the loans argument is left as it was; otherwise out has none
    // and the loans come from the reader.
    if (added_) return store_.ReadPeriodScenario(period_.id, false, out, failure);
    if (!store_.ReadPeriodSetting(period_.id, out, failure)) return false;
    loans = store_.LoanReader(period_.id, held, failure);
    return loans != nullptr;
  }

  bool Record(const scenario::LoanOutcome& outcome, Failure& failure) override {
    const std::string position = std::to_string(outcome.loan);
    for (const scenario::PostedRow& row : outcome.rows) {
      // Numbered through the whole run, not per loan: if the first loan has 3 rows, the next one
      // starts at position 3.
      rows_ += run_id_ + "\t" + std::to_string(row_count_++) + "\t" + position + "\t";
      CopyText(rows_, row.concept_code());
      CopyNext(rows_);
      CopyReal(rows_, row.amount);
      CopyEnd(rows_);
    }
    std::string_view trace = outcome.trace;
    while (!trace.empty()) {
      // A line feed ends a line and is not stored: a, feed, feed, b gives three lines, the second
      // empty, and a feed at the very end adds none.
      const std::size_t end = trace.find('\n');
      trace_ += run_id_ + "\t" + std::to_string(trace_count_++) + "\t" + position + "\t";
      CopyText(trace_, trace.substr(0, end));
      CopyEnd(trace_);
      trace.remove_prefix(end == std::string_view::npos ? trace.size() : end + 1);
    }
    // The key of write_back is run, loan and field, so a field named twice for one loan would make
    // the COPY fail.
    for (const scenario::WriteBack& w : outcome.write_backs) {
      write_backs_ += run_id_ + "\t" + position + "\t";
      CopyText(write_backs_, w.field);
      CopyNext(write_backs_);
      CopyText(write_backs_, w.before);
      CopyNext(write_backs_);
      CopyText(write_backs_, w.after);
      CopyEnd(write_backs_);
    }
    if (outcome.has_facts) {
      const dorva_call_facts& f = outcome.facts;
      facts_ += run_id_ + "\t" + position;
      // These four, then the date and the seven small values, must keep the order of the column
      // list in Send.
      for (const double v : {f.interest, f.installment, f.capital, f.insurance}) {
        CopyNext(facts_);
        CopyReal(facts_, v);
      }
      CopyNext(facts_);
      const std::string fch = FactDateText(f.fch_fnl_int);
      // The column's pattern refuses an empty text but lets a NULL pass.
      if (fch.empty()) {
        CopyNull(facts_);
      } else {
        facts_ += fch;
      }
      for (const unsigned char v : {f.due, f.interest_method, f.interest_generated, f.installment_bounded,
                                    f.capital_concept, f.insurance_outcome, f.write_backs}) {
        CopyNext(facts_);
        // Widened to a whole, so 1 is written as the digit and not as the byte of that value.
        CopyWhole(facts_, v);
      }
      CopyEnd(facts_);
    }
    // Counts the four blocks together and is tested after a whole loan, so the outcome of one loan
    // stays in one set.
    if (rows_.size() + trace_.size() + write_backs_.size() + facts_.size() >= kCopyBatchBytes)
      return HandOn(failure);
    return true;
  }

  bool Commit(const RunSummary& summary, RunRecord& recorded, Failure& failure) override {
    // With nothing left, or nothing recorded at all, the set is empty and sends no COPY.
    if (!HandOn(failure)) return false;
    // The connection must be out of its last COPY before the statements below; this also brings
    // out the failure of a block still on its way.
    const bool sent = writer_ == nullptr || writer_->Finish(failure);
    writer_.reset();
    if (!sent) return false;
    // Rows and trace lines are counted by Record as it numbers them; the number of loans is taken
    // from summary.
    recorded = RunRecord{std::strtoll(run_id_.c_str(), nullptr, 10),
                         period_.first_day,
                         summary.started,
                         NowUtc(),
                         summary.dorva_version,
                         summary.library_version,
                         summary.os_user,
                         summary.loans,
                         row_count_,
                         trace_count_};
    if (!store_.Run("UPDATE run SET started = $1, ended = $2, dorva_version = $3, library_version = $4, "
                    "os_user = $5, loans = $6, rows = $7, trace_lines = $8 WHERE id = $9",
                    {recorded.started, recorded.ended, recorded.dorva_version, recorded.library_version,
                     recorded.os_user, std::to_string(recorded.loans), std::to_string(recorded.rows),
                     std::to_string(recorded.trace_lines), run_id_},
                    "recording the run", failure))
      return false;
    // Links the old run to the new one, which the foreign key on replaced_by requires to exist.
    if (replaced_ && !store_.Run("UPDATE run SET replaced_by = $1 WHERE id = $2",
                                 {run_id_, std::to_string(replaced_->id)}, "recording the run", failure))
      return false;
    if (!store_.Commit(failure)) return false;
    // Set once the server has confirmed, since the destructor rolls back without it.
    committed_ = true;
    return true;
  }

 private:
  // Hands the blocks filled so far to the writer, made on the first.
  bool HandOn(Failure& failure) {
    if (!writer_) {
      // The thread calls back into this object, so the writer must end before the members it uses;
      // the destructor drops it first.
      writer_ = std::make_unique<CopyWriter>([this](const CopySet& set, Failure& f) { return Send(set, f); });
    }
    CopySet set{std::move(rows_), std::move(trace_), std::move(write_backs_), std::move(facts_)};
    // A moved-from string has no defined content, and the next loans need it empty.
    rows_.clear();
    trace_.clear();
    write_backs_.clear();
    facts_.clear();
    // A false from the writer means that a set failed: its failure is fetched and the comma yields
    // false.
    return writer_->HandOn(std::move(set)) || (writer_->failed(failure), false);
  }

  // On the writer's thread: the blocks of one set, table by table.
  bool Send(const CopySet& set, Failure& failure) {
    // Stops at the first table that fails. The columns are named in the order in which Record
    // writes the fields.
    return store_.CopyIn("result_row (run_id, position, loan_position, concept, amount)", set.rows,
                         "recording the rows", failure) &&
           store_.CopyIn("trace_line (run_id, position, loan_position, text)", set.trace,
                         "recording the trace", failure) &&
           store_.CopyIn("write_back (run_id, loan_position, field, before, after)", set.write_backs,
                         "recording the write-backs", failure) &&
           store_.CopyIn(
               "call_fact (run_id, loan_position, interest, installment, capital, insurance, fch_fnl_int, "
               "due, interest_method, interest_generated, installment_bounded, capital_concept, "
               "insurance_outcome, write_backs)",
               set.facts, "recording the call facts", failure);
  }

  PostgresStore& store_;
  PeriodEntry period_;
  std::optional<RunRecord> replaced_;
  PeriodEntry previous_;
  bool added_ = false;  // the period is this transaction's own, unseen by other connections
  // Kept as text, the form in which it goes into the rows and the parameters.
  std::string run_id_;
  std::int64_t row_count_ = 0;
  std::int64_t trace_count_ = 0;
  std::string rows_, trace_, write_backs_, facts_;
  // Null until the first blocks are handed on; while its thread runs, nothing else may use the
  // store's connection.
  std::unique_ptr<CopyWriter> writer_;
  bool committed_ = false;
};

bool PostgresStore::BeginWrite(bool run, Failure& failure) {
  if (!Begin(failure)) return false;
  // Ends the transaction opened above, so that a refused write leaves the connection ready for
  // another.
  auto fail = [this]() {
    Rollback();
    return false;
  };
  if (!run) return Lock(failure) || fail();
  // One run at a time: a second one is refused at once, naming the first.
  bool ok = false;
  Result lock = Query((std::string("SELECT pg_try_advisory_xact_lock(") + kLockArgs + ")").c_str(), {},
                      "locking the store", failure, ok);
  if (!ok) return fail();
  if (std::strcmp(PQgetvalue(lock.get(), 0, 0), "t") != 0) {
    // For a lock of two numbers, pg_locks shows the first as classid and the second as objid. They
    // are unsigned object ids there, hence the cast.
    Result holder = Query(
        "SELECT a.pid, coalesce(a.usename, ''), coalesce(to_char(a.xact_start AT TIME ZONE 'UTC', "
        "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), '') FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
        "WHERE l.locktype = 'advisory' AND l.granted AND l.classid = $1 AND l.objid = $2",
        {std::to_string(static_cast<unsigned>(kLockClass)), std::to_string(kLockObject)}, "locking the store",
        failure, ok);
    // Stays this general if the holder has finished in the meantime or the query failed.
    std::string who = "another dorva command";
    if (ok && PQntuples(holder.get()) > 0) {
      who += " (server process " + Text(holder.get(), 0, 0) + ", user " + Text(holder.get(), 0, 1) +
             ", since " + Text(holder.get(), 0, 2) + ")";
    }
    failure = {kUserError, name_ + ": the store is held by " + who +
                               ", a run in progress or an import; try again when it is done"};
    return fail();
  }
  return true;
}

std::unique_ptr<Settlement> PostgresStore::MakeSettlement(const PeriodEntry& period,
                                                          std::optional<RunRecord> replaced, bool next,
                                                          Failure& failure) {
  // Here period is the last settled one. No run is made yet, as there is no period for it until
  // AddPeriod.
  if (next) return std::make_unique<PostgresSettlement>(*this, PeriodEntry{}, std::nullopt, period);
  auto settlement = std::make_unique<PostgresSettlement>(*this, period, std::move(replaced));
  if (!settlement->Start(failure)) return nullptr;  // its destructor rolls back
  return settlement;
}

bool PostgresStore::ReadStoredRun(std::int64_t run_id, StoredRun& out, Failure& failure) {
  // A replaced run gives empty lists, since Start deletes its results.
  out = StoredRun{};
  const std::string id = std::to_string(run_id);
  bool ok = false;
  Result rows =
      Query("SELECT loan_position, concept, amount FROM result_row WHERE run_id = $1 ORDER BY position", {id},
            "reading the rows of run " + id, failure, ok);
  if (!ok) return false;
  for (int i = 0; i < PQntuples(rows.get()); ++i) {
    StoredRun::Row r{Whole(rows.get(), i, 0), {}};
    // copy takes at most as many bytes as the code has room for and returns that count, so the
    // length stays within the room.
    r.row.length =
        static_cast<std::uint8_t>(Text(rows.get(), i, 1).copy(r.row.code.data(), r.row.code.size()));
    if (!ParseCopyReal(Text(rows.get(), i, 2), r.row.amount))
      return BadValue(name_, "a row of run " + id, failure);
    out.rows.push_back(r);
  }
  Result changes = Query(
      "SELECT loan_position, field, after FROM write_back WHERE run_id = $1 ORDER BY loan_position, field",
      {id}, "reading the write-backs of run " + id, failure, ok);
  if (!ok) return false;
  for (int i = 0; i < PQntuples(changes.get()); ++i) {
    out.write_backs.push_back(
        {Whole(changes.get(), i, 0), Text(changes.get(), i, 1), Text(changes.get(), i, 2)});
  }
  Result facts = Query(
      "SELECT loan_position, interest, installment, capital, insurance, coalesce(fch_fnl_int, ''), due, "
      "interest_method, interest_generated, installment_bounded, capital_concept, insurance_outcome, "
      "write_backs "
      "FROM call_fact WHERE run_id = $1 ORDER BY loan_position",
      {id}, "reading the facts of run " + id, failure, ok);
  if (!ok) return false;
  for (int i = 0; i < PQntuples(facts.get()); ++i) {
    StoredRun::Facts f{Whole(facts.get(), i, 0), {}};
    // The table has no such column; the size is that of the struct in this build.
    f.facts.size = sizeof(dorva_call_facts);
    // Columns 1 to 4 in the order of the query; the date is column 5 and the seven small values
    // are 6 to 12.
    double* reals[] = {&f.facts.interest, &f.facts.installment, &f.facts.capital, &f.facts.insurance};
    bool good = ParseFactDate(Text(facts.get(), i, 5), f.facts.fch_fnl_int);
    for (int k = 0; k < 4; ++k) good = good && ParseCopyReal(Text(facts.get(), i, 1 + k), *reals[k]);
    unsigned char* small[] = {&f.facts.due,
                              &f.facts.interest_method,
                              &f.facts.interest_generated,
                              &f.facts.installment_bounded,
                              &f.facts.capital_concept,
                              &f.facts.insurance_outcome,
                              &f.facts.write_backs};
    // The checks on the table keep these between 0 and 7, so the cast loses nothing.
    for (int k = 0; k < 7; ++k) *small[k] = static_cast<unsigned char>(Whole(facts.get(), i, 6 + k));
    if (!good) return BadValue(name_, "call_fact of loan " + std::to_string(f.loan), failure);
    out.facts.push_back(f);
  }
  return true;
}

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& uri, OpenMode mode, Failure& failure) {
  // The messages and the store's name use this form and not the URI itself.
  const std::string shown = ShownUri(uri);
  // The URI first, expanded; what follows overrides it.
  const char* keywords[] = {"dbname", "application_name", "client_encoding", nullptr};
  const char* values[] = {uri.c_str(), "dorva", "UTF8", nullptr};
  PGconn* conn = PQconnectdbParams(keywords, values, 1);
  // The store owns the connection from here, so the early returns below close it; libpq wants that
  // for a failed one too.
  auto store = std::make_unique<PostgresStore>(conn, shown, uri);
  if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
    std::string message = conn != nullptr ? PQerrorMessage(conn) : "out of memory";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    for (std::size_t nl; (nl = message.find('\n')) != std::string::npos;) message.replace(nl, 1, "; ");
    failure = {kUserError, shown + ": cannot connect: " + message};
    return nullptr;
  }
  Failure ignored;
  // The digits setting lets reals sent as text come back as the same doubles, which ParseCopyReal
  // counts on. Raising the message level keeps out notices, such as the one for a temporary table
  // that exists already.
  if (!store->Exec("SET DateStyle = ISO; SET extra_float_digits = 3; SET client_min_messages = warning",
                   "setting up the session", failure))
    return nullptr;
  if (!store->CheckOpened(mode, failure)) return nullptr;
  return store;
}

}  // namespace dorva::store
