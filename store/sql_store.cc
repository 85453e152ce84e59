#include "store/sql_store.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "dorva/field_codec.hpp"
#include "store/date_text.h"
#include "store/loan_columns.h"
#include "store/loan_rows.h"
#include "store/period_rules.h"
#include "store/schema.h"
#include "store/schema_version.h"
#include "store/store_messages.h"
#include "store/table_writer.h"

namespace dorva::store {
namespace {

// Loans a batch of a period read for a run.
constexpr std::size_t kBatchLoans = 2048;

// The tables a run writes, in the order of RunTable.
enum RunTable { kRows, kTrace, kWriteBacks, kFacts, kRunTables };
const TableSpec kRunTableSpecs[kRunTables] = {
    {"result_row (run_id, position, loan_position, concept, amount)", 5, "recording the rows"},
    {"trace_line (run_id, position, loan_position, text)", 4, "recording the trace"},
    {"write_back (run_id, loan_position, field, before, after)", 5, "recording the write-backs"},
    {"call_fact (run_id, loan_position, interest, installment, capital, insurance, fch_fnl_int, due, "
     "interest_method, interest_generated, installment_bounded, capital_concept, insurance_outcome, "
     "write_backs)",
     14, "recording the call facts"},
};

// The tables of a period's scenario, in the order of PeriodTable.
enum PeriodTable { kConcepts, kVariables, kLoans, kPeriodTables };

Failure EmptyDatabase(const std::string& name) {
  return {FailureKind::kDamaged, name + ": not a dorva store: the database is empty"};
}

Failure VersionRefused(const std::string& name, int version) {
  return version > kSchemaVersion ? Failure{FailureKind::kDamaged, NewerVersion(name, version)}
                                  : OlderVersion(name, version);
}

}  // namespace

// The run in progress: the backend's write transaction holds the store
// from the choice of the period to the commit; the rows go to the
// backend's tables through a table writer beside the calls.
class SqlSettlement : public Settlement {
 public:
  SqlSettlement(SqlStore& store, PeriodEntry period, std::optional<RunRecord> replaced,
                PeriodEntry previous = {})
      : store_(store),
        period_(std::move(period)),
        replaced_(std::move(replaced)),
        previous_(std::move(previous)) {}
  ~SqlSettlement() override {
    writer_.reset();  // the connection is the settlement's again
    if (!committed_) store_.backend_->Rollback();
  }

  const PeriodEntry& period() const override { return period_; }
  const PeriodEntry& previous() const override { return previous_; }

  bool ReadPrevious(scenario::Scenario& settled, StoredRun& run, Failure& failure) override {
    return store_.ReadPeriodScenario(previous_.id, true, settled, failure) &&
           store_.ReadStoredRun(previous_.run->id, run, failure);
  }

  bool AddPeriod(const scenario::Scenario& s, Failure& failure) override {
    std::vector<PeriodEntry> periods;
    PeriodEntry added;
    if (!store_.Periods(periods, failure) ||
        !CheckNewPeriod(store_.name(), periods, s, added.first_day, added.last_day, failure) ||
        !store_.InsertPeriod(s, added.first_day, added.last_day, added.id, failure))
      return false;
    period_ = added;
    added_ = true;
    return Start(failure);
  }

  // Undoes the replaced run and opens the new one's record and writer.
  bool Start(Failure& failure) {
    if (replaced_) {
      const std::string doing = "undoing run " + std::to_string(replaced_->id);
      for (const char* sql :
           {"UPDATE run SET status = 'replaced' WHERE id = $1", "DELETE FROM result_row WHERE run_id = $1",
            "DELETE FROM trace_line WHERE run_id = $1", "DELETE FROM write_back WHERE run_id = $1",
            "DELETE FROM call_fact WHERE run_id = $1"}) {
        if (!store_.Query(sql, {replaced_->id}, doing, failure)) return false;
      }
    }
    if (!store_.Query(
            "INSERT INTO run (period_id, status, started, ended, dorva_version, library_version, "
            "os_user, loans, rows, trace_lines) VALUES ($1, 'settled', '', '', '', '', '', 0, 0, 0) "
            "RETURNING id",
            {period_.id}, "recording the run", failure, [this](const SqlRow& row) {
              run_id_ = row.Int(0);
              return true;
            }))
      return false;
    auto sink = store_.backend_->OpenTables(kRunTableSpecs, failure);
    if (!sink) return false;
    writer_ = std::make_unique<TableWriter>(std::move(sink), kRunTables);
    return true;
  }

  bool ReadForRun(scenario::Scenario& out, std::size_t held, std::unique_ptr<PeriodLoans>& loans,
                  Failure& failure) override {
    if (added_) return store_.ReadPeriodScenario(period_.id, false, out, failure);
    if (!store_.ReadPeriodSetting(period_.id, out, failure)) return false;
    loans = store_.StreamLoans(period_.id, held, failure);
    return loans != nullptr;
  }

  // Fills the writer's blocks; the writer writes them beside the calls.
  bool Record(const scenario::LoanOutcome& outcome, Failure& failure) override {
    const auto position = static_cast<std::int64_t>(outcome.loan);
    TableRows& rows = writer_->rows(kRows);
    for (const scenario::PostedRow& row : outcome.rows) {
      rows.Int(run_id_);
      rows.Int(row_count_++);
      rows.Int(position);
      rows.Text(row.concept_code());
      rows.Real(row.amount);
    }
    TableRows& trace = writer_->rows(kTrace);
    std::string_view text = outcome.trace;
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      trace.Int(run_id_);
      trace.Int(trace_count_++);
      trace.Int(position);
      trace.Text(text.substr(0, end));
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    TableRows& write_backs = writer_->rows(kWriteBacks);
    for (const scenario::WriteBack& w : outcome.write_backs) {
      write_backs.Int(run_id_);
      write_backs.Int(position);
      write_backs.Text(w.field);
      write_backs.Text(w.before);
      write_backs.Text(w.after);
    }
    if (outcome.has_facts) {
      const dorva_call_facts& f = outcome.facts;
      TableRows& facts = writer_->rows(kFacts);
      facts.Int(run_id_);
      facts.Int(position);
      for (const double v : {f.interest, f.installment, f.capital, f.insurance}) facts.Real(v);
      if (const std::string fch = FactDateText(f.fch_fnl_int); fch.empty()) {
        facts.Null();
      } else {
        facts.Text(fch);
      }
      for (const unsigned char v : {f.due, f.interest_method, f.interest_generated, f.installment_bounded,
                                    f.capital_concept, f.insurance_outcome, f.write_backs})
        facts.Int(v);
    }
    if (writer_->Filled()) return true;
    writer_->Finish(failure);
    writer_.reset();
    return false;
  }

  bool Commit(const RunSummary& summary, RunRecord& recorded, Failure& failure) override {
    if (!writer_) {
      failure = {FailureKind::kFailed,
                 store_.name() + ": recording the run: the run's rows were not all written"};
      return false;
    }
    const bool written = writer_->Finish(failure);
    writer_.reset();
    if (!written) return false;
    recorded = RunRecord{run_id_,         period_.first_day,     summary.started,
                         NowUtc(),        summary.dorva_version, summary.library_version,
                         summary.os_user, summary.loans,         row_count_,
                         trace_count_};
    if (!store_.Query("UPDATE run SET started = $1, ended = $2, dorva_version = $3, library_version = $4, "
                      "os_user = $5, loans = $6, rows = $7, trace_lines = $8 WHERE id = $9",
                      {recorded.started, recorded.ended, recorded.dorva_version, recorded.library_version,
                       recorded.os_user, recorded.loans, recorded.rows, recorded.trace_lines, run_id_},
                      "recording the run", failure))
      return false;
    if (replaced_ && !store_.Query("UPDATE run SET replaced_by = $1 WHERE id = $2", {run_id_, replaced_->id},
                                   "recording the run", failure))
      return false;
    if (!store_.backend_->Commit(failure)) return false;
    committed_ = true;
    return true;
  }

 private:
  SqlStore& store_;
  PeriodEntry period_;
  std::optional<RunRecord> replaced_;
  PeriodEntry previous_;
  bool added_ = false;  // the period is this transaction's own, unseen by other connections
  std::int64_t run_id_ = 0;
  std::int64_t row_count_ = 0;
  std::int64_t trace_count_ = 0;
  std::unique_ptr<TableWriter> writer_;
  bool committed_ = false;
};

SqlStore::SqlStore(std::unique_ptr<SqlBackend> backend, std::string name)
    : backend_(std::move(backend)), dialect_(backend_->dialect()), name_(std::move(name)) {}

bool SqlStore::Query(std::string_view sql, std::initializer_list<SqlValue> values, const std::string& doing,
                     Failure& failure, const OnRow& on_row) {
  return backend_->Query(sql, std::span<const SqlValue>(values.begin(), values.size()), doing, failure,
                         on_row);
}

bool SqlStore::BadValue(const std::string& where, Failure& failure) const {
  failure = {FailureKind::kDamaged, name_ + ": " + where + ": a value the store's schema does not allow"};
  return false;
}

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
  if (named != 0 && !Query("SELECT version FROM schema_version WHERE one = 1", {},
                           "reading the schema version", failure, [&](const SqlRow& row) {
                             found = row.Whole(0, v);
                             return true;
                           }))
    return false;
  if (!found || v <= 0 || v > std::numeric_limits<int>::max()) {
    failure = {FailureKind::kDamaged, name_ + ": not a dorva store: the database has no schema version"};
    return false;
  }
  version = static_cast<int>(v);
  return true;
}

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
  return backend_->Accepted(version_, failure);
}

bool SqlStore::BuildSchema(int from, int to, Failure& failure) {
  for (int v = from + 1; v <= to; ++v) {
    if (!backend_->Script(SchemaStep(dialect_, v), "making schema version " + std::to_string(v), failure))
      return false;
  }
  return Query(
      "INSERT INTO schema_version (one, version) VALUES (1, $1) "
      "ON CONFLICT (one) DO UPDATE SET version = excluded.version",
      {to}, "writing the schema version", failure);
}

bool SqlStore::Import(const scenario::Scenario& s, Failure& failure) {
  if (!backend_->BeginWrite(false, failure)) return false;
  if (!ImportInTransaction(s, failure) || !backend_->Commit(failure)) {
    backend_->Rollback();
    return false;
  }
  bool taken = false;
  if (!backend_->PutInPlace(taken, failure)) return false;
  // Another command made the store first: the period goes into that one,
  // as into any store that exists.
  return !taken || (CheckOpened(OpenMode::kExisting, failure) && Import(s, failure));
}

bool SqlStore::ImportInTransaction(const scenario::Scenario& s, Failure& failure) {
  // Read again inside the transaction: another command may have made the
  // schema meanwhile.
  if (!ReadVersion(version_, failure)) return false;
  if (version_ == 0) {
    if (!BuildSchema(0, kSchemaVersion, failure)) return false;
    version_ = kSchemaVersion;
  } else if (version_ != kSchemaVersion) {
    failure = VersionRefused(name_, version_);
    return false;
  }
  std::vector<PeriodEntry> periods;
  std::string first_day, last_day;
  std::int64_t period_id = 0;
  return Periods(periods, failure) && CheckNewPeriod(name_, periods, s, first_day, last_day, failure) &&
         InsertPeriod(s, first_day, last_day, period_id, failure);
}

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

bool SqlStore::Periods(std::vector<PeriodEntry>& out, Failure& failure) {
  out.clear();
  if (version_ == 0) return true;
  return Query(
      "SELECT p.id, " + dialect_.DateText("p.f_ini") + ", " + dialect_.DateText("p.f_fin") +
          ", r.id, r.started, r.ended, r.dorva_version, r.library_version, r.os_user, r.loans, r.rows, "
          "r.trace_lines FROM period p LEFT JOIN run r ON r.period_id = p.id AND r.status = 'settled' "
          "ORDER BY p.f_ini",
      {}, "reading the periods", failure, [&out](const SqlRow& row) {
        PeriodEntry p;
        p.id = row.Int(0);
        p.first_day = std::string(row.Text(1));
        p.last_day = std::string(row.Text(2));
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
        out.push_back(std::move(p));
        return true;
      });
}

bool SqlStore::InsertPeriod(const scenario::Scenario& s, const std::string& first_day,
                            const std::string& last_day, std::int64_t& period_id, Failure& failure) {
  if (!Query("INSERT INTO period (f_ini, f_fin, dias_p, fac_seg, div_seg) VALUES ($1, $2, $3, $4, $5) "
             "RETURNING id",
             {first_day, last_day, codec::LoadReal(s.tnm.data() + DORVA_TNM_DIAS_P),
              codec::LoadReal(s.tnm.data() + DORVA_TNM_FAC_SEG),
              codec::LoadReal(s.tnm.data() + DORVA_TNM_DIV_SEG)},
             "adding the period (period, payroll_type)", failure, [&period_id](const SqlRow& row) {
               period_id = row.Int(0);
               return true;
             }))
    return false;

  const std::string loan_target = "loan (period_id, position, " + LoanColumnList() + ")";
  const TableSpec specs[kPeriodTables] = {
      {"concept (period_id, position, code)", 3, "adding the concepts"},
      {"variable (period_id, position, name, concept, value)", 5, "adding the variables"},
      {loan_target.c_str(), static_cast<int>(LoanColumns().size()) + 2, "adding the loans"},
  };
  auto sink = backend_->OpenTables(specs, failure);
  if (!sink) return false;
  TableWriter writer(std::move(sink), kPeriodTables);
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
    if (!writer.Filled()) break;
  }
  return writer.Finish(failure);
}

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
               for (int k = 0; k < 3; ++k) good = good && row.Real(2 + k, reals[k]);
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
                 loans = static_cast<std::size_t>(std::max<std::int64_t>(0, row.Int(0)));
                 return true;
               });
}

bool SqlStore::ReadPeriodScenario(std::int64_t period_id, bool committed, scenario::Scenario& out,
                                  Failure& failure) {
  std::size_t loans = 0;
  return ReadPeriodSetting(period_id, out, failure) && LoanCount(period_id, loans, failure) &&
         backend_->ReadLoans(period_id, loans, committed, out.loans, failure);
}

std::unique_ptr<PeriodLoans> SqlStore::StreamLoans(std::int64_t period_id, std::size_t held,
                                                   Failure& failure) {
  std::size_t loans = 0;
  if (!LoanCount(period_id, loans, failure)) return nullptr;
  std::size_t batch = kBatchLoans;
  // For tests of the batches' edges only; nothing else sets it.
  if (const char* env = std::getenv("DORVA_STORE_BATCH_LOANS"); env != nullptr)
    batch = std::clamp<std::size_t>(std::strtoul(env, nullptr, 10), 1, kBatchLoans);
  return backend_->StreamLoans(period_id, loans, batch, held, failure);
}

bool SqlStore::ReadScenario(const std::string& first_day, scenario::Scenario& out, Failure& failure) {
  // One read transaction, so that the period is read whole as one state.
  if (!backend_->BeginRead(failure)) return false;
  std::vector<PeriodEntry> periods;
  bool ok = Periods(periods, failure);
  const auto found = std::find_if(periods.begin(), periods.end(),
                                  [&first_day](const PeriodEntry& p) { return p.first_day == first_day; });
  if (ok && found == periods.end()) {
    failure = {FailureKind::kRefused, NoSuchPeriod(name_, first_day)};
    ok = false;
  }
  ok = ok && ReadPeriodScenario(found->id, true, out, failure);
  backend_->Rollback();
  return ok;
}

std::unique_ptr<Settlement> SqlStore::BeginSettlement(const SettleRequest& request, Failure& failure) {
  if (!backend_->BeginWrite(true, failure)) return nullptr;
  // From here the store is ours until the commit or the rollback.
  std::vector<PeriodEntry> periods;
  const PeriodEntry* chosen = nullptr;
  std::optional<RunRecord> replaced;
  if (!Periods(periods, failure) ||
      !(request.next ? ChooseLastSettled(name_, periods, chosen, failure)
                     : ChoosePeriod(name_, periods, request, chosen, replaced, failure))) {
    backend_->Rollback();
    return nullptr;
  }
  if (request.next) return std::make_unique<SqlSettlement>(*this, PeriodEntry{}, std::nullopt, *chosen);
  auto settlement = std::make_unique<SqlSettlement>(*this, *chosen, std::move(replaced));
  if (!settlement->Start(failure)) return nullptr;  // its destructor rolls back
  return settlement;
}

bool SqlStore::ReadStoredRun(std::int64_t run_id, StoredRun& out, Failure& failure) {
  out = StoredRun{};
  const std::string id = std::to_string(run_id);
  bool good = true;
  if (!Query("SELECT loan_position, concept, amount FROM result_row WHERE run_id = $1 ORDER BY position",
             {run_id}, "reading the rows of run " + id, failure, [&](const SqlRow& row) {
               StoredRun::Row r{row.Int(0), {}};
               r.row.length =
                   static_cast<std::uint8_t>(row.Text(1).copy(r.row.code.data(), r.row.code.size()));
               good = row.Real(2, r.row.amount) || row.IsNull(2);
               out.rows.push_back(r);
               return good;
             }))
    return false;
  if (!good) return BadValue("a row of run " + id, failure);
  if (!Query("SELECT loan_position, field, after FROM write_back WHERE run_id = $1 ORDER BY loan_position, "
             "field",
             {run_id}, "reading the write-backs of run " + id, failure, [&out](const SqlRow& row) {
               out.write_backs.push_back({row.Int(0), std::string(row.Text(1)), std::string(row.Text(2))});
               return true;
             }))
    return false;
  std::int64_t bad_loan = -1;
  if (!Query(
          "SELECT loan_position, interest, installment, capital, insurance, coalesce(fch_fnl_int, ''), due, "
          "interest_method, interest_generated, installment_bounded, capital_concept, insurance_outcome, "
          "write_backs FROM call_fact WHERE run_id = $1 ORDER BY loan_position",
          {run_id}, "reading the facts of run " + id, failure, [&](const SqlRow& row) {
            StoredRun::Facts f{row.Int(0), {}};
            f.facts.size = sizeof(dorva_call_facts);
            double* reals[] = {&f.facts.interest, &f.facts.installment, &f.facts.capital, &f.facts.insurance};
            bool ok = ParseFactDate(row.Text(5), f.facts.fch_fnl_int);
            for (int k = 0; k < 4; ++k) ok = ok && row.Real(1 + k, *reals[k]);
            unsigned char* small[] = {&f.facts.due,
                                      &f.facts.interest_method,
                                      &f.facts.interest_generated,
                                      &f.facts.installment_bounded,
                                      &f.facts.capital_concept,
                                      &f.facts.insurance_outcome,
                                      &f.facts.write_backs};
            for (int k = 0; k < 7; ++k) *small[k] = static_cast<unsigned char>(row.Int(6 + k));
            if (!ok) {
              bad_loan = f.loan;
              return false;
            }
            out.facts.push_back(f);
            return true;
          }))
    return false;
  if (bad_loan >= 0) return BadValue("call_fact of loan " + std::to_string(bad_loan), failure);
  return true;
}

}  // namespace dorva::store
