#include "store/postgres/postgres_backend.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/loan_columns.h"
#include "store/loan_rows.h"
#include "store/postgres/postgres_connection.h"
#include "store/postgres/postgres_copy.h"
#include "store/postgres/postgres_period_loans.h"

namespace dorva::store {
namespace {

// The advisory lock that one command holds on a store while it writes it.
constexpr int kLockClass = 0x646f7276;  // "dorv"
constexpr int kLockObject = 1;
constexpr char kLockArgs[] = "1685025398, 1";

// A set of a run's or an import's blocks goes to the writer at this size.
constexpr std::size_t kSetBytes = 4 << 20;

// A row of a result in PostgreSQL's text form.
class PgRow final : public SqlRow {
 public:
  PgRow(const PGresult* r, int row) : r_(r), row_(row) {}
  using SqlRow::Text;
  bool IsNull(int i) const override { return PQgetisnull(r_, row_, i) != 0; }
  bool Text(int i, std::string_view& v) const override {
    v = {PQgetvalue(r_, row_, i), static_cast<std::size_t>(PQgetlength(r_, row_, i))};
    return !IsNull(i);
  }
  bool Whole(int i, std::int64_t& v) const override {
    const char* text = PQgetvalue(r_, row_, i);
    char* end = nullptr;
    errno = 0;
    v = std::strtoll(text, &end, 10);
    return !IsNull(i) && end != text && *end == '\0' && errno == 0;
  }
  bool Real(int i, double& v) const override { return !IsNull(i) && ParseCopyReal(Text(i), v); }

 private:
  const PGresult* r_;
  int row_;
};

// A row of COPY's text form, split into its fields.
class CopyRow final : public SqlRow {
 public:
  CopyRow(const std::vector<std::string>& fields, const std::vector<bool>& nulls)
      : fields_(fields), nulls_(nulls) {}
  bool IsNull(int i) const override { return nulls_[i]; }
  bool Text(int i, std::string_view& v) const override {
    v = fields_[i];
    return !nulls_[i];
  }
  bool Whole(int i, std::int64_t& v) const override {
    const char* text = fields_[i].c_str();
    char* end = nullptr;
    errno = 0;
    v = std::strtoll(text, &end, 10);
    return !nulls_[i] && end != text && *end == '\0' && errno == 0;
  }
  bool Real(int i, double& v) const override { return !nulls_[i] && ParseCopyReal(fields_[i], v); }

 private:
  const std::vector<std::string>& fields_;
  const std::vector<bool>& nulls_;
};

// A value of a block in COPY's text form.
void CopyValue(std::string& out, const TableRows& rows, const TableRows::Value& v) {
  switch (v.kind) {
    case TableRows::Kind::kNull:
      CopyNull(out);
      break;
    case TableRows::Kind::kInt:
      CopyWhole(out, v.v.i);
      break;
    case TableRows::Kind::kReal:
      CopyReal(out, v.v.d);
      break;
    case TableRows::Kind::kText:
      CopyText(out, rows.text(v));
      break;
    case TableRows::Kind::kBlob: {
      // bytea's hexadecimal input, its backslash escaped for COPY.
      static constexpr char kDigits[] = "0123456789abcdef";
      out += "\\\\x";
      for (const char c : rows.text(v)) {
        out.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
        out.push_back(kDigits[static_cast<unsigned char>(c) & 15]);
      }
      break;
    }
  }
}

class PostgresBackend;

// Streams each table's blocks through one COPY, left open while the
// blocks that follow are of the same table: a block is put into COPY's
// form piece by piece and each piece sent as it is made, so that the
// server takes in one piece while the writer's thread makes the next (the
// socket's buffer between them), rather than each waiting for the other
// at every block. A table whose columns are all of the types
// postgres_copy.h writes in binary goes in COPY's binary form, which
// spares the server the reading of numbers and dates from text (a third
// of its work on the loans and the calls); any other in text.
class PostgresSink final : public TableSink {
 public:
  PostgresSink(PostgresBackend& backend, std::span<const TableSpec> tables) : backend_(backend) {
    for (const TableSpec& t : tables)
      tables_.push_back({t.target, static_cast<std::size_t>(t.columns), t.doing, false, {}});
  }
  ~PostgresSink() override;  // a COPY still open is abandoned
  bool Write(std::size_t t, const TableRows& rows, Failure& failure) override;
  bool Finish(Failure& failure) override { return EndCopy(failure); }
  std::size_t set_bytes() const override { return kSetBytes; }

 private:
  struct Table {
    std::string target;
    std::size_t columns;
    std::string doing;
    bool resolved;                // its columns' types asked
    std::vector<CopyType> types;  // in the target's order; empty: text form
  };
  // The types of the target's columns, asked of the server once.
  bool Resolve(Table& table, Failure& failure);
  bool Begin(std::size_t t, Failure& failure);
  bool EndCopy(Failure& failure);
  // A value of `rows` in binary as column `c` of `table`; false with
  // `failure` for one the column's type cannot hold.
  bool PutBinary(const Table& table, std::size_t c, const TableRows& rows, const TableRows::Value& v,
                 Failure& failure);
  // After a piece the server did not take: the COPY is over.
  bool Abandoned() {
    open_ = kNone;
    return false;
  }

  PostgresBackend& backend_;
  std::vector<Table> tables_;
  std::size_t open_ = kNone;  // the table whose COPY is open
  std::string data_;          // the piece of COPY data being made, kept for its room
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // A piece goes to the server once it is this large.
  static constexpr std::size_t kPieceBytes = 128 << 10;
};

class PostgresBackend final : public SqlBackend {
 public:
  PostgresBackend(PgConnection conn, std::string uri, std::string shown)
      : conn_(std::move(conn)), uri_(std::move(uri)), name_(std::move(shown)) {}

  const SqlDialect& dialect() const override { return kPostgresDialect; }
  bool Accepted(int /*version*/, Failure& /*failure*/) override { return true; }
  const std::string& name() const { return name_; }

  bool BeginWrite(bool run, Failure& failure) override;
  bool BeginRead(Failure& failure) override {
    return Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", "starting a read", failure);
  }
  bool Commit(Failure& failure) override {
    if (!Exec("COMMIT", "committing", failure)) return false;
    RefreshStatistics();
    return true;
  }
  void Rollback() override {
    WrapResult(PQexec(conn_.get(), "ROLLBACK"));
    filled_.clear();
  }

  bool Script(const std::string& sql, const std::string& doing, Failure& failure) override {
    return Exec(sql.c_str(), doing, failure);
  }

  bool Query(std::string_view sql, std::span<const SqlValue> values, const std::string& doing,
             Failure& failure, const OnRow& on_row) override {
    PgResult r = Run(sql, values, doing, failure);
    if (r == nullptr) return false;
    for (int i = 0; on_row && i < PQntuples(r.get()); ++i) {
      if (!on_row(PgRow(r.get(), i))) break;
    }
    return true;
  }

  std::unique_ptr<TableSink> OpenTables(std::span<const TableSpec> tables, Failure& /*failure*/) override {
    return std::make_unique<PostgresSink>(*this, tables);
  }

  bool ReadLoans(std::int64_t period_id, std::size_t loans, bool committed, scenario::LoanArray& out,
                 Failure& failure) override {
    if (!committed) return ReadLoansHere(period_id, out, failure);
    // On a connection of its own, in binary form.
    // Its digest is checked by the caller, once it is whole.
    PostgresPeriodLoans reader(uri_, name_, period_id, loans, kReaderLoans, 1, std::nullopt);
    out.MakeBlank(loans);
    run::LoanBatch batch;
    std::string error;
    run::LoanSource::Take take;
    while ((take = reader.Next(batch, error)) == run::LoanSource::Take::kBatch) {
      std::copy(batch.loans.begin(), batch.loans.end(), &out[batch.first]);
      reader.Release(batch);
    }
    if (take == run::LoanSource::Take::kFailed) failure = reader.failure();
    return take == run::LoanSource::Take::kEnd;
  }

  std::unique_ptr<PeriodLoans> StreamLoans(std::int64_t period_id, std::size_t loans, std::size_t batch_loans,
                                           std::size_t held, LoanCheck check, Failure& /*failure*/) override {
    return std::make_unique<PostgresPeriodLoans>(uri_, name_, period_id, loans, batch_loans, held,
                                                 std::move(check));
  }

  // The server's own tools make a consistent copy (pg_dump, a base
  // backup).
  bool Backup(const std::string& /*path*/, Failure& failure) override {
    failure = {FailureKind::kRefused, name_ +
                                          ": a PostgreSQL store is copied by the server's own tools: pg_dump "
                                          "of the database, or a base backup with its WAL"};
    return false;
  }

  // The writer's thread, while it owns the connection: `rows` rows went
  // into `table` in this transaction.
  void Filled(const std::string& table, std::size_t rows) {
    for (auto& [name, count] : filled_) {
      if (name == table) {
        count += rows;
        return;
      }
    }
    filled_.emplace_back(table, rows);
  }

  // COPY ... FROM STDIN begun, its data sent in pieces, and
  // ended: on success (`abandon` null) or abandoned with that message.
  // `what`: "table (columns) FROM STDIN [(options)]".
  bool BeginCopy(const std::string& what, const std::string& doing, Failure& failure) {
    PgResult r = WrapResult(PQexec(conn_.get(), ("COPY " + what).c_str()));
    return PQresultStatus(r.get()) == PGRES_COPY_IN || Fail(r.get(), doing, failure);
  }
  bool SendCopy(const std::string& data, const std::string& doing, Failure& failure) {
    if (PQputCopyData(conn_.get(), data.data(), static_cast<int>(data.size())) == 1) return true;
    // The server may have refused the data already: its reason is in the
    // COPY's result.
    EndCopy("the client stopped", doing, failure);
    return false;
  }
  bool EndCopy(const char* abandon, const std::string& doing, Failure& failure) {
    const bool ended = PQputCopyEnd(conn_.get(), abandon) == 1;
    bool ok = true;
    while (PGresult* end = PQgetResult(conn_.get())) {
      PgResult e = WrapResult(end);
      if (ok && PQresultStatus(end) != PGRES_COMMAND_OK) ok = Fail(end, doing, failure);
    }
    return ok && ((ended && abandon == nullptr) || Fail(nullptr, doing, failure));
  }

 private:
  // Loans a batch of a period read whole.
  static constexpr std::size_t kReaderLoans = 2048;

  // A failure of the server or of the connection: a lost connection, a
  // full disk or memory running out failed during the work; a value the
  // checks refuse or a lock held elsewhere is refused; data the server
  // finds damaged is a damaged store.
  bool Fail(const PGresult* r, const std::string& doing, Failure& failure) {
    std::string message = PostgresError(conn_.get());
    const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const std::string sqlstate = state != nullptr ? state : "";
    failure.kind = FailureKind::kFailed;
    // Class 08 (connection exception) and 57P (the server shutting the
    // session down) end the connection as surely as a broken socket.
    if (PQstatus(conn_.get()) == CONNECTION_BAD || sqlstate.starts_with("08") ||
        sqlstate.starts_with("57P")) {
      message = "the connection to the server was lost" + (message.empty() ? "" : ": " + message);
    } else if (sqlstate.starts_with("23") || sqlstate.starts_with("22") || sqlstate.starts_with("42") ||
               sqlstate == "55P03") {
      failure.kind = FailureKind::kRefused;
    } else if (sqlstate == "XX001" || sqlstate == "XX002") {
      failure.kind = FailureKind::kDamaged;
    }
    failure.message = name_ + ": " + doing + ": " + message;
    failure.hint = FailureHint::kNone;
    return false;
  }

  bool Exec(const char* sql, const std::string& doing, Failure& failure) {
    PgResult r = WrapResult(PQexec(conn_.get(), sql));
    const ExecStatusType s = PQresultStatus(r.get());
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || Fail(r.get(), doing, failure);
  }

  // A statement with `values` as its parameters, in text form; null with
  // `failure`.
  PgResult Run(std::string_view sql, std::span<const SqlValue> values, const std::string& doing,
               Failure& failure) {
    std::vector<std::string> texts(values.size());
    std::vector<const char*> params(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
      const SqlValue& v = values[k];
      switch (v.kind) {
        case TableRows::Kind::kNull:
          break;
        case TableRows::Kind::kInt:
          texts[k] = std::to_string(v.i);
          break;
        case TableRows::Kind::kReal:
          CopyReal(texts[k], v.d);
          break;
        case TableRows::Kind::kText:
        case TableRows::Kind::kBlob:
          texts[k] = std::string(v.t);
          break;
      }
      params[k] = v.kind == TableRows::Kind::kNull ? nullptr : texts[k].c_str();
    }
    PgResult r =
        WrapResult(PQexecParams(conn_.get(), std::string(sql).c_str(), static_cast<int>(params.size()),
                                nullptr, params.data(), nullptr, nullptr, 0));
    const ExecStatusType s = PQresultStatus(r.get());
    if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) return r;
    Fail(r.get(), doing, failure);
    return WrapResult(nullptr);
  }

  // COPY (query) TO STDOUT: each row's line, without its line feed.
  template <typename OnLine>
  bool CopyOut(const std::string& query, const std::string& doing, Failure& failure, OnLine&& on_line) {
    PgResult r = WrapResult(PQexec(conn_.get(), ("COPY (" + query + ") TO STDOUT").c_str()));
    if (PQresultStatus(r.get()) != PGRES_COPY_OUT) return Fail(r.get(), doing, failure);
    bool ok = true;
    char* buf = nullptr;
    int n;
    while ((n = PQgetCopyData(conn_.get(), &buf, 0)) > 0) {
      std::string_view line(buf, static_cast<std::size_t>(n));
      if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
      if (ok) ok = on_line(line);
      PQfreemem(buf);
    }
    if (n == -2) return Fail(nullptr, doing, failure);
    while (PGresult* end = PQgetResult(conn_.get())) {
      PgResult e = WrapResult(end);
      if (PQresultStatus(end) != PGRES_COMMAND_OK) return Fail(end, doing, failure);
    }
    return ok;
  }

  // The loans of a period of this transaction, on the store's own
  // connection, by COPY in text form.
  bool ReadLoansHere(std::int64_t period_id, scenario::LoanArray& out, Failure& failure);

  // After a commit: the tables it filled whose planner statistics are
  // missing (a new store) or count fewer than ten times the rows it added
  // are analyzed, rather than when autovacuum comes round to them (a
  // minute or more later). Without them the planner takes a loan or call
  // table for one of unknown rows and plans one employee's rows as a query
  // of millions, JIT-compiled: about 150 ms in place of under one.
  // ANALYZE reads a sample of at most 30 000 pages of a table, whatever its
  // size; given columns, it leaves the others, and the table's count of
  // changes, to autovacuum's next round. A table this role may not analyze
  // (on PostgreSQL before 17, one it does not own) is left to autovacuum;
  // a failure here leaves what was committed as it is.
  void RefreshStatistics();

  PgConnection conn_;
  std::string uri_;   // for the connections that read a period's loans; never shown
  std::string name_;  // the URI as messages show it
  std::vector<std::pair<std::string, std::size_t>> filled_;  // table and rows, this transaction
};

void PostgresBackend::RefreshStatistics() {
  if (filled_.empty()) return;
  std::string names = "{", counts = "{";
  for (const auto& [table, rows] : filled_) {
    names += (names.size() > 1 ? "," : "") + table;
    counts += (counts.size() > 1 ? "," : "") + std::to_string(rows);
  }
  filled_.clear();
  names += "}";
  counts += "}";
  const SqlValue values[] = {names, counts};
  Failure ignored;
  // Each on the columns of its indexes, those its queries filter and join
  // on (less than half the time of all its columns).
  PgResult stale = Run(
      "SELECT string_agg(c.oid::regclass::text || coalesce(' (' || ("
      "  SELECT string_agg(quote_ident(a.attname), ', ') FROM pg_attribute a WHERE a.attrelid = c.oid AND "
      "  a.attnum IN (SELECT unnest(i.indkey) FROM pg_index i WHERE i.indrelid = c.oid)) || ')', ''), ', ') "
      "FROM unnest($1::text[], $2::bigint[]) AS f(name, rows) JOIN pg_class c ON c.oid = to_regclass(f.name) "
      "WHERE c.reltuples < 0 OR c.reltuples < 10 * f.rows",
      values, "reading the tables' statistics", ignored);
  if (stale == nullptr || PQntuples(stale.get()) != 1 || PQgetisnull(stale.get(), 0, 0)) return;
  // The server skips, with a warning, a table this role may not analyze:
  // the warning is not the command's to show.
  const PQnoticeProcessor shown = PQsetNoticeProcessor(
      conn_.get(), [](void*, const char*) {}, nullptr);
  Exec(("ANALYZE " + std::string(PQgetvalue(stale.get(), 0, 0))).c_str(), "analyzing the tables", ignored);
  PQsetNoticeProcessor(conn_.get(), shown, nullptr);
}

PostgresSink::~PostgresSink() {
  if (open_ == kNone) return;
  Failure ignored;
  backend_.EndCopy("the client stopped", tables_[open_].doing, ignored);
}

bool PostgresSink::Resolve(Table& table, Failure& failure) {
  table.resolved = true;
  // "name (column, column, ...)"
  const std::size_t open = table.target.find(" (");
  const std::string name = table.target.substr(0, open);
  std::vector<std::string> columns;
  for (std::size_t at = open + 2; at < table.target.size();) {
    const std::size_t end = table.target.find_first_of(",)", at);
    if (end == std::string::npos) break;
    columns.push_back(table.target.substr(at, end - at));
    at = end + 1;
    while (at < table.target.size() && table.target[at] == ' ') ++at;
  }
  std::vector<std::pair<std::string, CopyType>> found;
  const SqlValue relation[] = {name};
  if (!backend_.Query("SELECT a.attname, t.typname FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
                      "WHERE a.attrelid = $1::regclass AND a.attnum > 0 AND NOT a.attisdropped",
                      relation, table.doing, failure, [&found](const SqlRow& row) {
                        found.emplace_back(std::string(row.Text(0)), CopyTypeNamed(row.Text(1)));
                        return true;
                      }))
    return false;
  std::vector<CopyType> types;
  for (const std::string& c : columns) {
    auto it = std::find_if(found.begin(), found.end(), [&c](const auto& f) { return f.first == c; });
    if (it == found.end() || it->second == CopyType::kOther) return true;  // text form
    types.push_back(it->second);
  }
  if (types.size() == table.columns) table.types = std::move(types);
  return true;
}

bool PostgresSink::Begin(std::size_t t, Failure& failure) {
  Table& table = tables_[t];
  if (!table.resolved && !Resolve(table, failure)) return false;
  const bool binary = !table.types.empty();
  if (!backend_.BeginCopy(table.target + (binary ? " FROM STDIN (FORMAT binary)" : " FROM STDIN"),
                          table.doing, failure))
    return false;
  open_ = t;
  if (binary) CopyBinaryHeader(data_);
  return true;
}

bool PostgresSink::PutBinary(const Table& table, std::size_t c, const TableRows& rows,
                             const TableRows::Value& v, Failure& failure) {
  const CopyType type = table.types[c];
  bool ok = false;
  switch (v.kind) {
    case TableRows::Kind::kNull:
      CopyBinaryNull(data_);
      ok = true;
      break;
    case TableRows::Kind::kInt:
      ok = CopyBinaryWhole(data_, type, v.v.i);
      break;
    case TableRows::Kind::kReal:
      ok = type == CopyType::kFloat8;
      if (ok) CopyBinaryReal(data_, v.v.d);
      break;
    case TableRows::Kind::kText:
      if (type == CopyType::kDate) {
        ok = CopyBinaryDate(data_, rows.text(v));
      } else {
        ok = type == CopyType::kText;
        if (ok) CopyBinaryBytes(data_, rows.text(v));
      }
      break;
    case TableRows::Kind::kBlob:
      ok = type == CopyType::kBytea;
      if (ok) CopyBinaryBytes(data_, rows.text(v));
      break;
  }
  if (ok) return true;
  // What the server would have refused in the text form.
  failure = {FailureKind::kRefused, backend_.name() + ": " + table.doing + ": a value column " +
                                        std::to_string(c + 1) + " of " +
                                        table.target.substr(0, table.target.find(' ')) + " cannot hold"};
  return false;
}

bool PostgresSink::Write(std::size_t t, const TableRows& rows, Failure& failure) {
  if (open_ != t && (!EndCopy(failure) || !Begin(t, failure))) return false;
  const Table& table = tables_[t];
  backend_.Filled(table.target.substr(0, table.target.find(' ')), rows.values() / table.columns);
  const bool binary = !table.types.empty();
  for (std::size_t k = 0; k < rows.values(); ++k) {
    const std::size_t c = k % table.columns;
    if (binary) {
      if (c == 0) CopyBinaryRow(data_, static_cast<int>(table.columns));
      if (!PutBinary(table, c, rows, rows[k], failure)) {
        Failure ignored;
        backend_.EndCopy("the client stopped", table.doing, ignored);
        data_.clear();
        return Abandoned();
      }
    } else {
      CopyValue(data_, rows, rows[k]);
      if (c + 1 != table.columns) {
        CopyNext(data_);
        continue;
      }
      CopyEnd(data_);
    }
    if (c + 1 == table.columns && data_.size() >= kPieceBytes) {
      if (!backend_.SendCopy(data_, table.doing, failure)) return Abandoned();
      data_.clear();
    }
  }
  if (!data_.empty() && !backend_.SendCopy(data_, table.doing, failure)) return Abandoned();
  data_.clear();
  return true;
}

bool PostgresSink::EndCopy(Failure& failure) {
  if (open_ == kNone) return true;
  const std::size_t t = open_;
  open_ = kNone;
  if (!tables_[t].types.empty()) {
    data_.clear();
    CopyBinaryTrailer(data_);
    const bool sent = backend_.SendCopy(data_, tables_[t].doing, failure);
    data_.clear();
    if (!sent) return false;
  }
  return backend_.EndCopy(nullptr, tables_[t].doing, failure);
}

bool PostgresBackend::BeginWrite(bool run, Failure& failure) {
  filled_.clear();
  if (!Exec("BEGIN", "starting a transaction", failure)) return false;
  auto fail = [this]() {
    Rollback();
    return false;
  };
  // An import or a migration waits for the store's lock (held until the
  // transaction ends).
  if (!run) {
    return Exec((std::string("SELECT pg_advisory_xact_lock(") + kLockArgs + ")").c_str(), "locking the store",
                failure) ||
           fail();
  }
  // One run at a time: a second one is refused at once, naming the first.
  PgResult lock = Run(std::string("SELECT pg_try_advisory_xact_lock(") + kLockArgs + ")", {},
                      "locking the store", failure);
  if (lock == nullptr) return fail();
  if (std::strcmp(PQgetvalue(lock.get(), 0, 0), "t") != 0) {
    const std::string lock_class = std::to_string(static_cast<unsigned>(kLockClass));
    const SqlValue ids[] = {lock_class, kLockObject};
    PgResult holder =
        Run("SELECT a.pid, coalesce(a.usename, ''), coalesce(to_char(a.xact_start AT TIME ZONE 'UTC', "
            "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), '') FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
            "WHERE l.locktype = 'advisory' AND l.granted AND l.classid = $1 AND l.objid = $2",
            ids, "locking the store", failure);
    std::string who = "another dorva command";
    if (holder != nullptr && PQntuples(holder.get()) > 0) {
      const PgRow row(holder.get(), 0);
      who += " (server process " + std::string(row.Text(0)) + ", user " + std::string(row.Text(1)) +
             ", since " + std::string(row.Text(2)) + ")";
    }
    failure = {FailureKind::kRefused, name_ + ": the store is held by " + who +
                                          ", a run in progress or an import; try again when it is done"};
    return fail();
  }
  return true;
}

bool PostgresBackend::ReadLoansHere(std::int64_t period_id, scenario::LoanArray& out, Failure& failure) {
  // The loans in bulk: COPY takes no parameters, so the period's id goes
  // in through a temporary table the query joins.
  const SqlValue id[] = {period_id};
  if (!Exec("CREATE TEMPORARY TABLE IF NOT EXISTS dorva_reading (period_id bigint) ON COMMIT DELETE ROWS",
            "reading the loans", failure) ||
      Run("INSERT INTO dorva_reading (period_id) VALUES ($1)", id, "reading the loans", failure) == nullptr)
    return false;
  std::string select = "SELECT ";
  for (const LoanColumn& col : LoanColumns()) {
    if (select.size() > 7) select += ", ";
    select +=
        col.field.kind == scenario::FieldKind::kDate ? dialect().DateText("l." + col.name) : "l." + col.name;
  }
  select += " FROM loan l JOIN dorva_reading r ON l.period_id = r.period_id ORDER BY l.position";
  const std::size_t columns = LoanColumns().size();
  std::vector<std::string> fields;
  std::vector<bool> nulls;
  std::string bad;
  const bool read = CopyOut(select, "reading the loans", failure, [&](std::string_view line) {
    SplitCopyRow(line, fields, nulls);
    scenario::LoanImage& image = out.AppendBlank();
    if (fields.size() == columns && DecodeLoan(CopyRow(fields, nulls), 0, image, bad)) return true;
    if (bad.empty()) bad = "position";
    return false;
  });
  if (!bad.empty()) {
    failure = BadLoan(name_, out.size() - 1, bad);
    return false;
  }
  return read && Exec("DELETE FROM dorva_reading", "reading the loans", failure);
}

}  // namespace

std::unique_ptr<SqlBackend> OpenPostgresBackend(const std::string& uri, const std::string& shown,
                                                Failure& failure) {
  std::string why;
  PgConnection conn = ConnectPostgres(uri, "dorva", why);
  if (conn == nullptr) {
    failure = {FailureKind::kRefused, shown + ": cannot connect: " + why};
    return nullptr;
  }
  auto backend = std::make_unique<PostgresBackend>(std::move(conn), uri, shown);
  if (!backend->Script("SET DateStyle = ISO; SET extra_float_digits = 3; SET client_min_messages = warning",
                       "setting up the session", failure))
    return nullptr;
  return backend;
}

}  // namespace dorva::store
