#include "schedule/schedule.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string_view>
#include <utility>

#include "host/text.h"
#include "run/payroll_run.h"
#include "run/progress.h"
#include "scenario/loan_names.h"

namespace dorva::schedule {
namespace {

// Period lines held at most before a batch of loans is handed on: the
// loans are scheduled a batch at a time, all periods of a batch before the
// next, so that a large scenario never holds its whole schedule.
constexpr std::size_t kLinesHeld = std::size_t{1} << 18;

bool Matches(const LoanChoice& c, const scenario::LoanImage& loan) {
  return scenario::EmployeeCode(loan) == host::TrimTrailingSpaces(c.employee) &&
         (!c.loan || scenario::LoanNumber(loan) == host::TrimTrailingSpaces(*c.loan));
}

// The scenario's loans the request names, in scenario order.
std::vector<std::size_t> ChosenLoans(const scenario::Scenario& s, const ScheduleRequest& r) {
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < s.loans.size(); ++i) {
    const bool named =
        r.loans.empty() || std::any_of(r.loans.begin(), r.loans.end(),
                                       [&](const LoanChoice& c) { return Matches(c, s.loans[i]); });
    if (named) chosen.push_back(i);
  }
  return chosen;
}

run::Cadence CadenceFor(const scenario::Scenario& s, const ScheduleRequest& r) {
  if (r.every) return *r.every;
  const std::optional<run::Period> p = run::ScenarioPeriod(s);
  return p ? run::CadenceOf(*p) : run::Cadence::kMonth;
}

std::optional<run::Period> FirstPeriod(const scenario::Scenario& s, const ScheduleRequest& r) {
  if (r.from) return run::CalendarPeriodStarting(*r.from, CadenceFor(s, r));
  return run::ScenarioPeriod(s);
}

// The schedules of one batch of loans, all periods through.
class Batch {
 public:
  Batch(const scenario::Scenario& s, const ScheduleRequest& request, const std::vector<std::size_t>& chosen,
        std::size_t first, std::size_t last)
      : final_installment_(request.final_installment), stop_stalled_(!request.periods) {
    sub_.cpr = s.cpr;
    sub_.tnm = s.tnm;
    sub_.concepts = s.concepts;
    sub_.variables = s.variables;
    for (std::size_t k = first; k < last; ++k) {
      const scenario::LoanImage& loan = s.loans[chosen[k]];
      sub_.loans.AppendBlank() = loan;
      LoanSchedule& sch = schedules_.emplace_back();
      sch.index = chosen[k];
      sch.employee = scenario::EmployeeCode(loan);
      sch.loan = scenario::LoanNumber(loan);
      open_.push_back(schedules_.size() - 1);
    }
  }

  bool done() const { return open_.empty(); }

  void Skip(const run::Period& p) {
    for (std::size_t i = 0; i < open_.size(); ++i) {
      PeriodLine& line = schedules_[open_[i]].periods.emplace_back();
      line.period = p;
      line.skipped = true;
      line.move.balance_before = line.move.balance_after = sub_.loans[i].balance;
    }
  }

  // Settles period `p` for every loan still owing; those paid off leave.
  Outcome Settle(const run::Period& p, std::size_t number, const ScenarioSink& scenarios,
                 ScheduleFigures& figures, std::string& error) {
    run::SetPeriod(sub_, p);
    if (scenarios && !scenarios(number, sub_, error)) return Outcome::kOutputFailed;
    std::vector<std::size_t> still_open;
    still_open.reserve(open_.size());
    std::vector<std::size_t> stopped;  // among the next period's loans
    std::size_t next_loans = 0;
    run::NextPeriodLoans next(p, [&](const scenario::LoanOutcome& outcome, const run::PeriodMove& move) {
      const std::size_t id = open_[outcome.loan];
      PeriodLine line;
      line.period = p;
      line.move = move;
      line.due = outcome.facts.due == 1;
      line.beyond_balance = move.balance_after < 0 && move.capital > 0;
      line.final_installment = outcome.final_installment;
      const bool goes_on = AddSettledPeriod(schedules_[id], line, stop_stalled_);
      if (goes_on) still_open.push_back(id);
      // A loan not paid off is among the next period's loans: a stopped
      // one is taken out of them below.
      if (!move.paid_off()) {
        if (!goes_on) stopped.push_back(next_loans);
        ++next_loans;
      }
    });
    run::RunFigures run_figures;
    run::RunSettings settings;
    settings.final_installment = final_installment_;
    settings.progress = false;  // the schedule shows its own
    if (!run::RunPayroll(sub_, settings, next, run_figures, error)) return Outcome::kModuleFailed;
    if (!next.ok()) {
      error = next.error();
      return Outcome::kModuleFailed;
    }
    figures.loan_periods += run_figures.calls;
    sub_.loans = std::move(next.loans());
    if (!stopped.empty()) {
      scenario::LoanArray going_on;
      for (std::size_t i = 0, k = 0; i < sub_.loans.size(); ++i) {
        if (k < stopped.size() && stopped[k] == i) {
          ++k;
        } else {
          going_on.AppendBlank() = sub_.loans[i];
        }
      }
      sub_.loans = std::move(going_on);
    }
    open_ = std::move(still_open);
    return Outcome::kDone;
  }

  std::vector<LoanSchedule>& schedules() { return schedules_; }

 private:
  scenario::Scenario sub_;
  std::vector<LoanSchedule> schedules_;
  std::vector<std::size_t> open_;  // schedules_ of the loans of sub_, in order
  bool final_installment_;
  bool stop_stalled_;
};

}  // namespace

bool AddSettledPeriod(LoanSchedule& sch, const PeriodLine& line, bool stop_stalled) {
  sch.periods.push_back(line);
  const std::size_t at = sch.periods.size() - 1;
  const run::PeriodMove& move = line.move;
  // The first period settled (those skipped before it moved nothing).
  const bool first =
      std::all_of(sch.periods.begin(), sch.periods.end() - 1, [](const PeriodLine& p) { return p.skipped; });
  if (first && move.balance_before <= 0) {
    sch.warning = Warning::kAlreadyPaidOff;
    sch.warning_period = at;
  }
  if (line.due) ++sch.installments;
  sch.interest += move.interest;
  sch.capital += move.capital;
  sch.insurance += move.insurance;
  sch.beyond_balance += line.beyond_balance;
  sch.lowered += line.final_installment.has_value();
  if (move.paid_off()) {
    sch.paid_off = at;
    return false;
  }
  if (move.balance_after < move.balance_before) {
    sch.periods_not_falling = 0;
    sch.installments_not_falling = 0;
    return true;
  }
  ++sch.periods_not_falling;
  if (line.due) {
    ++sch.installments_not_falling;
    if (sch.warning == Warning::kNone) {
      sch.warning = Warning::kBalanceDoesNotFall;
      sch.warning_period = at;
    }
  }
  if (stop_stalled &&
      (sch.installments_not_falling >= kStalledInstallments || sch.periods_not_falling >= kStalledPeriods)) {
    sch.warning = Warning::kNeverPaidOff;
    sch.warning_period = at + 1 - static_cast<std::size_t>(sch.periods_not_falling);
    return false;
  }
  return true;
}

std::optional<std::string> CheckRequest(const scenario::Scenario& s, const ScheduleRequest& r) {
  if (r.periods && *r.periods < 1)
    return "--periods needs a count of 1 or more, not " + std::to_string(*r.periods);
  if (r.periods && *r.periods > kMostPeriods)
    return "--periods is at most " + std::to_string(kMostPeriods) + ", not " + std::to_string(*r.periods);
  if (!run::ScenarioPeriod(s))
    return "the scenario's period needs a first and a last day, the last not before the first";
  if (r.from && !FirstPeriod(s, r)) {
    return "--from " + run::DayText(*r.from) + " does not begin a " +
           std::string(run::CadenceName(CadenceFor(s, r))) +
           (CadenceFor(s, r) == run::Cadence::kMonth ? " (a 1st)" : " (a 1st or a 16th)");
  }
  if (!r.skip.empty()) {
    std::set<run::Day> starts;
    const int limit = r.periods.value_or(kMaxPeriods);
    for (std::optional<run::Period> p = FirstPeriod(s, r);
         p && starts.size() < static_cast<std::size_t>(limit);
         p = run::FollowingPeriod(p->last, CadenceFor(s, r)))
      starts.insert(p->first);
    for (const run::Day d : r.skip) {
      if (starts.count(d) == 0)
        return "--skip " + run::DayText(d) + " does not begin a period of the schedule";
    }
  }
  for (const LoanChoice& c : r.loans) {
    bool found = false;
    for (std::size_t i = 0; i < s.loans.size() && !found; ++i) found = Matches(c, s.loans[i]);
    if (!found) {
      return c.loan ? "no loan " + *c.loan + " of employee " + c.employee + " in the scenario"
                    : "no loan of employee " + c.employee + " in the scenario";
    }
  }
  return std::nullopt;
}

Outcome RunSchedule(const scenario::Scenario& s, const ScheduleRequest& request, ScheduleObserver& out,
                    const ScenarioSink& scenarios, ScheduleFigures& figures, std::string& error) {
  const std::vector<std::size_t> chosen = ChosenLoans(s, request);
  const run::Cadence every = CadenceFor(s, request);
  const std::optional<run::Period> start = FirstPeriod(s, request);
  if (!start) {
    error = "the schedule has no first period";
    return Outcome::kModuleFailed;
  }
  const int limit = request.periods.value_or(kMaxPeriods);
  const std::set<run::Day> skip(request.skip.begin(), request.skip.end());
  // The scenarios of the periods are written whole, so their loans are held
  // together; otherwise a batch holds kLinesHeld lines at most.
  const std::size_t batch_loans =
      scenarios ? std::max<std::size_t>(chosen.size(), 1)
                : std::max<std::size_t>(1, kLinesHeld / static_cast<std::size_t>(limit));
  figures.loans = chosen.size();
  // On a terminal, the loan periods settled of the most the schedule can
  // have (a batch whose loans all end early counts in full).
  const auto periods = static_cast<std::size_t>(limit);
  run::Progress progress(chosen.size() * periods, "loan periods");

  for (std::size_t first = 0; first < chosen.size() && out.ok(); first += batch_loans) {
    Batch batch(s, request, chosen, first, std::min(chosen.size(), first + batch_loans));
    std::optional<run::Period> p = start;
    const std::size_t in_batch = std::min(chosen.size(), first + batch_loans) - first;
    const std::size_t before = first * periods;
    for (int k = 1; k <= limit && p && !batch.done(); ++k) {
      if (skip.count(p->first) != 0) {
        batch.Skip(*p);
      } else {
        const Outcome o = batch.Settle(*p, static_cast<std::size_t>(k), scenarios, figures, error);
        if (o != Outcome::kDone) return o;
      }
      progress.Update(before + in_batch * static_cast<std::size_t>(k));
      p = run::FollowingPeriod(p->last, every);
    }
    progress.Update(before + in_batch * periods);
    progress.Finish();  // the line cleared while the loans' warnings may be written
    for (LoanSchedule& sch : batch.schedules()) {
      const bool open = !sch.paid_off && sch.warning != Warning::kNeverPaidOff;
      if (open && !request.periods && sch.warning == Warning::kNone) sch.warning = Warning::kNotPaidOff;
      out.Loan(sch);
    }
  }
  if (!out.ok()) {
    error = "an output could not be written";
    return Outcome::kOutputFailed;
  }
  return Outcome::kDone;
}

}  // namespace dorva::schedule
