// record_commands.cc: the commands that read and keep a store's record,
// once their command lines are checked (record_command_line.cc): `dorva
// log`, `verify`, `statement`, `backup` and `withdraw`. The POSIX build
// only; the Windows build says it has no store (store_commands_windows.cc).
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/counted.h"
#include "cli/store_commands.h"
#include "cli/store_failure.h"
#include "dorva/dorva.h"
#include "dorva/field_codec.hpp"
#include "dorva/layout.h"
#include "host/real_text.h"
#include "platform/os_user.h"
#include "run/money_text.h"
#include "run/next_period.h"
#include "scenario/json_string.h"
#include "store/period_rules.h"
#include "store/run_replay.h"
#include "store/store.h"

namespace dorva::cli {
namespace {

using run::MoneyText;

// On failure the message is already reported, status holds the exit status and the result is null,
// so callers return status at once. On success status is left as it was.
std::unique_ptr<store::Store> Open(const std::string& target, int& status) {
  store::Failure failure;
  auto payroll = store::OpenStore(target, store::OpenMode::kExisting, failure);
  if (!payroll) status = ReportStoreFailure(failure);
  return payroll;
}

// Appends one member and, by default, the separator for the next. The last member of an object
// must pass false for comma, or the JSON ends in a stray comma.
void Json(std::string& out, std::string_view key, std::string_view text, bool comma = true) {
  scenario::AppendJsonString(out, key);
  out += ": ";
  scenario::AppendJsonString(out, text);
  if (comma) out += ", ";
}
// The value goes in unquoted, so callers also use it for true, false, null and the result of
// JsonReal, which brings its own quotes where it needs them.
void JsonNumber(std::string& out, std::string_view key, const std::string& number, bool comma = true) {
  scenario::AppendJsonString(out, key);
  out += ": " + number;
  if (comma) out += ", ";
}
// A real in JSON: its shortest text, or a string for what JSON has no
// number for.
std::string JsonReal(double v) {
  std::string text = host::RealText(v);
  if (text == "nan" || text == "inf" || text == "-inf") return "\"" + text + "\"";
  return text;
}

// The gaps between the periods of `log`, by the index of the period after
// each.
struct Gap {
  std::string first, last;
  bool skipped;
};
// Copies the days of the period and its predecessor into a list of two, so that the store's own
// rule decides at index 1 whether days are missing between them. The first period has nothing
// before it and so no gap.
std::optional<Gap> GapBefore(const store::StoreLog& log, std::size_t i) {
  if (i == 0) return std::nullopt;
  std::vector<store::PeriodEntry> two(2);
  two[0].first_day = log.periods[i - 1].first_day;
  two[0].last_day = log.periods[i - 1].last_day;
  two[1].first_day = log.periods[i].first_day;
  two[1].last_day = log.periods[i].last_day;
  Gap gap;
  if (!store::GapBefore(two, 1, gap.first, gap.last)) return std::nullopt;
  // The gap counts as skipped when its first day appears in the skipped text of the period on
  // either side; the last day is not looked for.
  gap.skipped = log.periods[i].skipped.find(gap.first) != std::string::npos ||
                log.periods[i - 1].skipped.find(gap.first) != std::string::npos;
  return gap;
}

// `text` right-aligned in `width` columns.
std::string Right(const std::string& text, std::size_t width) {
  // Text wider than the column comes back whole, and the test keeps the subtraction from wrapping.
  // "1,234.50" has 8 characters, so a width of 22 puts 14 spaces before it.
  return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
}

// Tells each period with its runs beneath it, then the withdrawals. Optional details are left out
// when empty, and amounts are rounded to the store's currency digits, so exact figures have to
// come from LogJson.
std::string LogText(const std::string& name, const store::StoreLog& log) {
  std::string out = "Store " + name + ": " +
                    Counted(static_cast<long long>(log.periods.size()), "period", "periods") +
                    ", amounts to " + std::to_string(log.currency_digits) + " decimals\n";
  for (std::size_t i = 0; i < log.periods.size(); ++i) {
    const store::LoggedPeriod& p = log.periods[i];
    // The gap is told ahead of the period that follows it, which keeps the listing in the order of
    // the log.
    if (const auto gap = GapBefore(log, i)) {
      out +=
          "\ngap " + gap->first + " to " + gap->last +
          (gap->skipped ? ": skipped (no payroll), recorded on import\n" : ": not recorded by any import\n");
    }
    out += "\nperiod " + p.first_day + " to " + p.last_day + ": " + Counted(p.loans, "loan", "loans");
    if (!p.imported.empty()) out += ", imported " + p.imported + " by " + p.os_user;
    if (!p.db_role.empty()) out += " (role " + p.db_role + ")";
    if (!p.dorva_version.empty()) out += " with dorva " + p.dorva_version;
    out += "\n  digest " + p.digest + "\n";
    if (p.runs.empty()) out += "  not settled\n";
    for (const store::LoggedRun& r : p.runs) {
      // A run reads as replaced when it has that status and also names its successor; otherwise it
      // is shown as current. The JSON gives both values as they are.
      out += "  run " + std::to_string(r.id) + ": " +
             (r.status == "replaced" && r.replaced_by ? "replaced by run " + std::to_string(*r.replaced_by)
                                                      : std::string("current")) +
             "\n    " + r.started + " to " + r.ended + " by " + r.os_user;
      if (!r.db_role.empty()) out += " (role " + r.db_role + ")";
      out += ", dorva " + r.dorva_version + ", library " + r.library_version + "\n    " +
             Counted(r.loans, "loan", "loans") + ", " + Counted(r.rows, "row", "rows") + ", " +
             Counted(r.trace_lines, "trace line", "trace lines") + "\n";
      if (!r.final_installment.empty()) out += "    final-installment rule " + r.final_installment + "\n";
      for (const store::LoggedRun::Lowered& l : r.lowered) {
        out += "      " + l.employee + " " + l.loan + ": installment " +
               MoneyText(l.used, log.currency_digits) + " instead of " +
               MoneyText(l.given, log.currency_digits) + "\n";
      }
      // The requests and the loans explained are two separate lists. A request without a loan
      // number shows the employee alone, and the count after the semicolon is of loans, so it can
      // differ from the number of requests.
      if (!r.explain_asked.empty()) {
        out += "    explained on request:";
        for (std::size_t k = 0; k < r.explain_asked.size(); ++k) {
          const store::ExplainAsked& a = r.explain_asked[k];
          out += (k > 0 ? ", " : " ") + a.employee + (a.loan.empty() ? "" : "/" + a.loan);
        }
        out += "; " + Counted(static_cast<long long>(r.explained.size()), "loan", "loans") + "\n";
        for (const store::ExplainAsked& e : r.explained) out += "      " + e.employee + " " + e.loan + "\n";
      }
      // Codes are padded to six columns so the amounts line up: a code of four characters gets two
      // spaces, one of six or more gets none.
      for (const auto& [code, total] : r.totals) {
        out += "    " + code + std::string(code.size() < 6 ? 6 - code.size() : 0, ' ') +
               Right(MoneyText(total, log.currency_digits), 22) + "\n";
      }
      if (!r.note.empty()) out += "    note: " + r.note + "\n";
      out += "    seal " + r.seal + "\n";
    }
  }
  // Withdrawals come from a list of their own and follow all the periods, whatever their days.
  for (const store::Withdrawal& w : log.withdrawn) {
    out += "\nwithdrawn: period " + w.first_day + " to " + w.last_day + " (" +
           Counted(w.loans, "loan", "loans") + ", digest " + w.digest + ") on " + w.withdrawn + " by " +
           w.os_user;
    if (!w.db_role.empty()) out += " (role " + w.db_role + ")";
    out += " with dorva " + w.dorva_version + "\n";
  }
  return out;
}

// Carries what LogText tells, but with amounts unrounded and empty texts kept as empty strings, so
// a reader finds the same keys each time. The exception is gap_before, which is absent when there
// is no gap.
std::string LogJson(const std::string& name, const store::StoreLog& log) {
  std::string out = "{";
  Json(out, "store", name);
  JsonNumber(out, "currency_digits", std::to_string(log.currency_digits));
  out += "\"periods\": [";
  for (std::size_t i = 0; i < log.periods.size(); ++i) {
    const store::LoggedPeriod& p = log.periods[i];
    out += i > 0 ? ",\n  {" : "\n  {";
    Json(out, "first_day", p.first_day);
    Json(out, "last_day", p.last_day);
    JsonNumber(out, "loans", std::to_string(p.loans));
    // The object closes with its own separator because skipped and the other members follow it.
    if (const auto gap = GapBefore(log, i)) {
      out += "\"gap_before\": {";
      Json(out, "first_day", gap->first);
      Json(out, "last_day", gap->last);
      JsonNumber(out, "skipped", gap->skipped ? "true" : "false", false);
      out += "}, ";
    }
    Json(out, "skipped", p.skipped);
    Json(out, "imported", p.imported);
    Json(out, "os_user", p.os_user);
    Json(out, "db_role", p.db_role);
    Json(out, "dorva_version", p.dorva_version);
    Json(out, "digest", p.digest);
    // Settled is not stored as such here: it is derived from the period having at least one run.
    JsonNumber(out, "settled", p.runs.empty() ? "false" : "true");
    out += "\"runs\": [";
    for (std::size_t k = 0; k < p.runs.size(); ++k) {
      const store::LoggedRun& r = p.runs[k];
      out += k > 0 ? ", {" : "{";
      JsonNumber(out, "run", std::to_string(r.id));
      Json(out, "status", r.status);
      JsonNumber(out, "replaced_by", r.replaced_by ? std::to_string(*r.replaced_by) : "null");
      Json(out, "started", r.started);
      Json(out, "ended", r.ended);
      Json(out, "os_user", r.os_user);
      Json(out, "db_role", r.db_role);
      Json(out, "dorva_version", r.dorva_version);
      Json(out, "library_version", r.library_version);
      JsonNumber(out, "loans", std::to_string(r.loans));
      JsonNumber(out, "rows", std::to_string(r.rows));
      JsonNumber(out, "trace_lines", std::to_string(r.trace_lines));
      // Three outcomes: null when the run recorded no rule, true for "on", false for other text.
      JsonNumber(out, "final_installment",
                 r.final_installment.empty()   ? "null"
                 : r.final_installment == "on" ? "true"
                                               : "false");
      out += "\"lowered\": [";
      // This k counts the lowered loans and hides the run index outside; r was bound before it, so
      // it still names the run.
      for (std::size_t k = 0; k < r.lowered.size(); ++k) {
        out += k > 0 ? ", {" : "{";
        Json(out, "employee", r.lowered[k].employee);
        Json(out, "loan", r.lowered[k].loan);
        JsonNumber(out, "given", JsonReal(r.lowered[k].given));
        JsonNumber(out, "used", JsonReal(r.lowered[k].used), false);
        out += "}";
      }
      out += "], ";
      // Both lists have the same shape, so one loop writes them, each under its key; the pointers
      // avoid copying the lists.
      const std::pair<const char*, const std::vector<store::ExplainAsked>*> explain[] = {
          {"explain_asked", &r.explain_asked}, {"explained", &r.explained}};
      for (const auto& [key, loans] : explain) {
        out += "\"" + std::string(key) + "\": [";
        for (std::size_t e = 0; e < loans->size(); ++e) {
          out += e > 0 ? ", {" : "{";
          Json(out, "employee", (*loans)[e].employee);
          Json(out, "loan", (*loans)[e].loan, false);
          out += "}";
        }
        out += "], ";
      }
      out += "\"totals\": {";
      // The codes themselves are the keys. With two totals the first gets a comma and the second
      // none; with no totals the object stays empty.
      for (std::size_t t = 0; t < r.totals.size(); ++t)
        JsonNumber(out, r.totals[t].first, JsonReal(r.totals[t].second), t + 1 < r.totals.size());
      out += "}, ";
      Json(out, "note", r.note);
      Json(out, "seal", r.seal, false);
      out += "}";
    }
    out += "]}";
  }
  out += "\n], \"withdrawn\": [";
  for (std::size_t i = 0; i < log.withdrawn.size(); ++i) {
    const store::Withdrawal& w = log.withdrawn[i];
    out += i > 0 ? ", {" : "{";
    Json(out, "first_day", w.first_day);
    Json(out, "last_day", w.last_day);
    JsonNumber(out, "loans", std::to_string(w.loans));
    Json(out, "digest", w.digest);
    Json(out, "withdrawn", w.withdrawn);
    Json(out, "os_user", w.os_user);
    Json(out, "db_role", w.db_role);
    Json(out, "dorva_version", w.dorva_version, false);
    out += "}";
  }
  return out + "]}\n";
}

}  // namespace

// The whole text is built before a byte is written, so a store that cannot be read prints no
// partial log. The flush decides between done and write failed.
int LogStore(const std::string& target, bool json) {
  int status = 0;
  auto payroll = Open(target, status);
  if (!payroll) return status;
  store::StoreLog log;
  store::Failure failure;
  if (!payroll->Log(log, failure)) return ReportStoreFailure(failure);
  const std::string text = json ? LogJson(payroll->name(), log) : LogText(payroll->name(), log);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? kExitDone : kExitWriteFailed;
}

// Tells apart a check that could not be made, reported as a store failure, from one that found
// mismatches. Mismatches are printed even when quiet and give a failing status; quiet silences
// just the good news.
int VerifyStore(const std::string& target) {
  int status = 0;
  auto payroll = Open(target, status);
  if (!payroll) return status;
  store::Mismatches found;
  store::Failure failure;
  if (!payroll->Verify(found, failure)) return ReportStoreFailure(failure);
  for (const std::string& line : found.lines) PrintMessage("dorva: %s\n", line.c_str());
  if (!found.lines.empty()) {
    PrintMessage("dorva: %s: %s in %s and %s checked\n", payroll->name().c_str(),
                 Counted(static_cast<long long>(found.lines.size()), "mismatch", "mismatches").c_str(),
                 Counted(found.periods, "period", "periods").c_str(),
                 Counted(found.runs, "run", "runs").c_str());
    return kExitUsage;
  }
  if (Quiet()) return kExitDone;
  PrintMessage("dorva: %s: %s and %s match their seals, the chain of runs whole\n", payroll->name().c_str(),
               Counted(found.periods, "period", "periods").c_str(),
               Counted(found.runs, "run", "runs").c_str());
  return kExitDone;
}

// The store does the copying and decides what it accepts as a file; this adds the report of
// success, which quiet leaves out.
int BackupStore(const std::string& target, const std::string& file) {
  int status = 0;
  auto payroll = Open(target, status);
  if (!payroll) return status;
  store::Failure failure;
  if (!payroll->Backup(file, failure)) return ReportStoreFailure(failure);
  if (Quiet()) return kExitDone;
  PrintMessage("dorva: %s: copied into %s\n", payroll->name().c_str(), file.c_str());
  return kExitDone;
}

// The operating system user and the version go along with the request. The store fills w with the
// period it withdrew, and the message is told from that, so it shows the period's last day and
// digest too.
int WithdrawPeriod(const std::string& target, const std::string& period) {
  int status = 0;
  auto payroll = Open(target, status);
  if (!payroll) return status;
  store::Withdrawal w;
  store::Failure failure;
  if (!payroll->Withdraw(period, {platform::OperatingSystemUser(), DORVA_VERSION}, w, failure))
    return ReportStoreFailure(failure);
  if (Quiet()) return kExitDone;
  PrintMessage("dorva: %s: period %s to %s withdrawn (%s, digest %s), kept in the log\n",
               payroll->name().c_str(), w.first_day.c_str(), w.last_day.c_str(),
               Counted(w.loans, "loan", "loans").c_str(), w.digest.c_str());
  return kExitDone;
}

namespace {

// One loan's part of a period in a statement.
struct StatementLine {
  // One loan in one settled period; an employee with two loans therefore gets two of these for the
  // same period.
  std::string period_first, period_last, loan;
  std::int64_t run = 0;
  std::vector<run::PostedRow> rows;
  // The balance the period started from and the one it leaves, both worked out by the observer.
  double before = 0, after = 0;
};

// Gathers the statement lines of one settled period's run as it is
// replayed.
class StatementObserver : public run::RunObserver {
 public:
  // Takes the days and the starting balances from the scenario at construction, before the replay
  // begins. The lines go to the caller's list, which gathers them across periods and must outlive
  // the observer.
  StatementObserver(const scenario::Scenario& s, const std::string& employee,
                    const std::optional<std::string>& loan, std::int64_t run, std::vector<StatementLine>& out)
      : employee_(employee), loan_(loan), run_(run), out_(out) {
    period_ = run::ScenarioPeriod(s);
    first_ = store_first(s, DORVA_CPR_F_INI);
    last_ = store_first(s, DORVA_CPR_F_FIN);
    // Kept by position in the scenario, the same index that an outcome carries as its loan.
    balances_.reserve(s.loans.size());
    for (std::size_t i = 0; i < s.loans.size(); ++i) balances_.push_back(s.loans[i].balance);
  }
  // Called for each loan of the run, whoever it belongs to, so the employee and then the loan
  // number filter first. Numbers are compared as text: "7" does not match "007".
  void Settled(const run::LoanOutcome& o) override {
    const scenario::LoanImage& l = *o.after;
    if (codec::LoadText(l.msp.data() + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH) != employee_) return;
    const std::string number(codec::LoadText(l.msp.data() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH));
    if (loan_ && number != *loan_) return;
    // The rows are copied, so the line can be printed after the replay is over.
    StatementLine line{first_, last_, number, run_, {o.rows.begin(), o.rows.end()}, balances_[o.loan], 0};
    // Without facts or a readable period no new balance can be worked out, and the line shows the
    // starting one unchanged.
    line.after = line.before;
    if (o.has_facts && period_) {
      // The image is the loan as the call left it. A copy has its balance set back to the starting
      // one, so that NextLoan reckons from there and the outcome itself stays untouched.
      scenario::LoanImage copy = l;
      copy.balance = line.before;
      line.after = run::NextLoan(copy, o.rows, o.facts, *period_).balance_after;
    }
    out_.push_back(std::move(line));
  }

 private:
  // Turns the packed date at the given offset into YYYY-MM-DD, with zeros in front so that days
  // have one width. It serves the period's last day as well as its first.
  static std::string store_first(const scenario::Scenario& s, std::size_t field) {
    const codec::PackedDate d = codec::LoadDate(s.cpr.data() + field);
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{d.year}, unsigned{d.month}, unsigned{d.day});
    return text;
  }
  std::string employee_;
  std::optional<std::string> loan_;
  std::int64_t run_;
  std::vector<StatementLine>& out_;
  std::optional<run::Period> period_;
  std::string first_, last_;
  std::vector<double> balances_;
};

}  // namespace

// Replays the settled periods in the order of the log and gathers the employee's loans from each.
// Nothing goes to standard output until all have succeeded, so a failure in a later period leaves
// no half statement.
int StatementOfStore(const std::string& target, const std::string& employee,
                     const std::optional<std::string>& loan, bool json) {
  int status = 0;
  auto payroll = Open(target, status);
  if (!payroll) return status;
  store::StoreLog log;
  store::Failure failure;
  if (!payroll->Log(log, failure)) return ReportStoreFailure(failure);
  std::vector<StatementLine> lines;
  for (const store::LoggedPeriod& p : log.periods) {
    // A period without runs has no result to replay.
    if (p.runs.empty()) continue;
    scenario::Scenario s;
    store::StoredRun run;
    store::LoggedRun record;
    // No run number is given, which asks for the period's current run; the id of the run read
    // comes back in record.
    if (!payroll->ReadRun({p.first_day, std::nullopt}, s, run, record, failure))
      return ReportStoreFailure(failure);
    StatementObserver observer(s, employee, loan, record.id, lines);
    std::string error;
    if (!store::ReplayRun(s, run, observer, error)) {
      PrintMessage("dorva: %s: period %s: %s\n", payroll->name().c_str(), p.first_day.c_str(), error.c_str());
      return kExitUsage;
    }
  }
  // Covers an unknown employee, a loan number that does not match and a store with nothing
  // settled. It counts as a failure, so a script does not take an empty statement for an answer.
  if (lines.empty()) {
    PrintMessage("dorva: %s: no settled period holds a loan of employee %s%s\n", payroll->name().c_str(),
                 employee.c_str(), loan ? (" numbered " + *loan).c_str() : "");
    return kExitUsage;
  }
  std::string out;
  const int digits = log.currency_digits;
  if (json) {
    out = "{";
    Json(out, "store", payroll->name());
    Json(out, "employee", employee);
    out += "\"periods\": [";
    // The entries are one per loan and period, so the same first_day can occur more than once.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const StatementLine& l = lines[i];
      out += i > 0 ? ",\n  {" : "\n  {";
      Json(out, "first_day", l.period_first);
      Json(out, "last_day", l.period_last);
      JsonNumber(out, "run", std::to_string(l.run));
      Json(out, "loan", l.loan);
      JsonNumber(out, "balance_before", JsonReal(l.before));
      out += "\"rows\": [";
      for (std::size_t k = 0; k < l.rows.size(); ++k) {
        out += k > 0 ? ", {" : "{";
        Json(out, "concept", l.rows[k].concept_code());
        JsonNumber(out, "amount", JsonReal(l.rows[k].amount), false);
        out += "}";
      }
      out += "], ";
      JsonNumber(out, "balance_after", JsonReal(l.after), false);
      out += "}";
    }
    out += "\n]}\n";
  } else {
    out = "Statement of employee " + employee + (loan ? ", loan " + *loan : std::string()) + " (" +
          payroll->name() + "), amounts to " + std::to_string(digits) + " decimals\n";
    for (const StatementLine& l : lines) {
      out += "\nperiod " + l.period_first + " to " + l.period_last + " (run " + std::to_string(l.run) +
             "), loan " + l.loan + "\n  balance before " + Right(MoneyText(l.before, digits), 22) + "\n";
      // Code and padding fill 15 columns, the width of "balance before ": a code of 3 gets 12
      // spaces, one of 5 gets 10. The cap at 5 keeps the count from going below 10.
      for (const run::PostedRow& r : l.rows) {
        out += "  " + std::string(r.concept_code()) +
               std::string(15 - std::min<std::size_t>(r.length, 5), ' ') +
               Right(MoneyText(r.amount, digits), 22) + "\n";
      }
      // The extra space after the label makes it as wide as the one for the balance before, so the
      // amounts share a column.
      out += "  balance after  " + Right(MoneyText(l.after, digits), 22) + "\n";
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? kExitDone : kExitWriteFailed;
}

}  // namespace dorva::cli
