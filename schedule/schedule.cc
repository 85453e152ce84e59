#include "schedule/schedule.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string_view>
#include <utility>

#include "host/text.h"
#include "run/balance_index.h"
#include "run/loan_source.h"
#include "run/payroll_run.h"
#include "run/progress.h"
#include "run/scenario_loans.h"
#include "scenario/loan_names.h"

namespace dorva::schedule {
namespace {

// Period lines held at most before a batch of loans is handed on: the
// loans are scheduled a batch at a time, all periods of a batch before the
// next, so that a large scenario never holds its whole schedule. Two
// batches are held at a time: one settling, the one before it being
// written.
constexpr std::size_t kLinesHeld = std::size_t{1} << 18;

// A choice without a loan number matches every loan of the employee.
bool Matches(const LoanChoice& c, const scenario::LoanImage& loan) {
  return scenario::EmployeeCode(loan) == host::TrimTrailingSpaces(c.employee) &&
         (!c.loan || scenario::LoanNumber(loan) == host::TrimTrailingSpaces(*c.loan));
}

// The scenario's loans the request names, in scenario order.
std::vector<std::size_t> ChosenLoans(const scenario::Scenario& s, const ScheduleRequest& r) {
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < s.loans.size(); ++i) {
    // Each loan is tested once against all the choices, so one named twice is still scheduled
    // once.
    const bool named =
        r.loans.empty() || std::any_of(r.loans.begin(), r.loans.end(),
                                       [&](const LoanChoice& c) { return Matches(c, s.loans[i]); });
    if (named) chosen.push_back(i);
  }
  return chosen;
}

// A cadence in the request wins over that of the scenario's own period; the month is the fallback
// when the scenario has no usable period.
run::Cadence CadenceFor(const scenario::Scenario& s, const ScheduleRequest& r) {
  if (r.every) return *r.every;
  const std::optional<run::Period> p = run::ScenarioPeriod(s);
  return p ? run::CadenceOf(*p) : run::Cadence::kMonth;
}

// Empty when the requested day does not begin a calendar period of the cadence, which CheckRequest
// relies on to refuse it.
std::optional<run::Period> FirstPeriod(const scenario::Scenario& s, const ScheduleRequest& r) {
  if (r.from) return run::CalendarPeriodStarting(*r.from, CadenceFor(s, r));
  return run::ScenarioPeriod(s);
}

// A period of the schedule: settled, or skipped (nothing moves).
struct PlannedPeriod {
  run::Period period;
  bool skipped = false;
};

// The periods of the schedule, in order: from the first, `limit` of them or
// until none follows.
std::vector<PlannedPeriod> Plan(const run::Period& start, int limit, run::Cadence every,
                                const std::set<run::Day>& skip) {
  std::vector<PlannedPeriod> plan;
  for (std::optional<run::Period> p = start; p && plan.size() < static_cast<std::size_t>(limit);
       p = run::FollowingPeriod(p->last, every))
    plan.push_back({*p, skip.count(p->first) != 0});
  return plan;
}

// The loans of the batch settling, as each period gets them: held once
// and reused by every batch, so that their memory is made once. Loan j of
// a period is (*current)[at[j]], the loan as the period before left it (or
// as the scenario holds it, for the first), gathered into the loans of
// sub[turn] on the thread that settles it, settled there and made the loan
// of the next period in place; the next period gathers from them into the
// other sub.
struct Settling {
  std::array<scenario::Scenario, 2> sub;         // the period, payroll type, concepts, variables and loans
  std::size_t turn = 0;                          // the sub of the period settling
  const scenario::LoanArray* current = nullptr;  // the loans at the start of the period
  std::vector<std::size_t> at;                   // at[j]: where loan j of the period is in *current
  std::vector<std::size_t> open;                 // open[j]: the schedule of loan j of the period
  std::vector<char> stays;                       // stays[j]: loan j goes on to the next period
};

// Makes `loans` `n` loans long, the memory it holds reused.
void Resize(scenario::LoanArray& loans, std::size_t n) {
  loans.Truncate(n);
  while (loans.size() < n) loans.AppendBlank();
}

// The run's loan source over the loans of a period (Settling), gathered by
// Gather on the settling threads; the balances of other loans are those of
// the period's loans at its start.
class PeriodLoans : public run::LoanSource {
 public:
  explicit PeriodLoans(Settling& loans)
      : loans_(loans),
        into_(loans.sub[loans.turn].loans),
        balances_(*loans.current, std::span<const std::size_t>(loans.at)) {}

  std::size_t size() const override { return loans_.at.size(); }
  Take Next(run::LoanBatch& batch, std::string& /*error*/) override {
    if (next_ >= size()) return Take::kEnd;
    constexpr std::size_t kBlock = scenario::LoanArray::kBlockLoans;
    // A batch stays within one block of the array, whose loans are contiguous.
    const std::size_t block_end = (next_ / kBlock + 1) * kBlock;
    const std::size_t last = std::min({size(), next_ + run::ScenarioLoans::kBatchLoans, block_end});
    batch.first = next_;
    batch.loans = std::span(&into_[next_], last - next_);
    next_ = last;
    return Take::kBatch;
  }
  void Release(const run::LoanBatch& /*batch*/) override {}
  double OtherBalance(std::string_view concept_code, std::string_view loan) override {
    return balances_.Find(concept_code, loan);
  }

  // The loans of `batch`, as the period gets them.
  void Gather(const run::LoanBatch& batch) const {
    for (std::size_t k = 0; k < batch.loans.size(); ++k)
      batch.loans[k] = (*loans_.current)[loans_.at[batch.first + k]];
  }

 private:
  Settling& loans_;
  scenario::LoanArray& into_;
  run::BalanceIndex balances_;
  std::size_t next_ = 0;
};

// The schedules of one batch of loans, all periods through. Each period is
// settled by the payroll run, whose settling threads also make each loan's
// next period and its line (Settled); a loan's schedule is finished by the
// thread that settled its last period. A batch is reused for a later one
// (Start), keeping the memory of its schedules.
class Batch {
 public:
  Batch(const std::vector<PlannedPeriod>& plan, const ScheduleRequest& request, const LoanFormat* format)
      : plan_(plan), request_(request), format_(format), stop_stalled_(!request.periods) {}

  // Makes this the batch of the loans chosen[first] to chosen[last - 1] of
  // `s`, to be settled in `loans`.
  void Start(const scenario::Scenario& s, const std::vector<std::size_t>& chosen, std::size_t first,
             std::size_t last, Settling& loans) {
    loans_ = &loans;
    scenario_ = &s;
    chosen_ = &chosen;
    first_ = first;
    const std::size_t n = last - first;
    loans.current = &s.loans;
    loans.at.assign(chosen.begin() + static_cast<std::ptrdiff_t>(first),
                    chosen.begin() + static_cast<std::ptrdiff_t>(last));
    loans.open.resize(n);
    loans.stays.assign(n, 0);
    schedules_.resize(n);
    finished_.assign(n, 0);
    begun_.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) loans.open[k] = k;
  }

  bool done() const { return loans_->open.empty(); }

  void Skip(const run::Period& p) {
    const Settling& loans = *loans_;
    for (std::size_t j = 0; j < loans.open.size(); ++j) {
      PeriodLine& line = Begun(loans.open[j]).periods.emplace_back();
      line.period = p;
      line.skipped = true;
      line.move.balance_before = line.move.balance_after = (*loans.current)[loans.at[j]].balance;
    }
  }

  // Settles plan_[k] for every loan still owing; those paid off leave.
  // `last` says it is the last period settled. `between` is called on this
  // thread as the run hands on each batch of outcomes, with the calls made
  // so far in the period; the run stops early once `out` is no longer ok.
  Outcome Settle(std::size_t k, bool last, unsigned jobs, run::RunWorkers* workers,
                 const ScenarioSink& scenarios, const ScheduleObserver& out,
                 const std::function<void(std::size_t)>& between, ScheduleFigures& figures,
                 std::string& error) {
    Settling& loans = *loans_;
    scenario::Scenario& sub = loans.sub[loans.turn];
    run::SetPeriod(sub, plan_[k].period);
    Resize(sub.loans, loans.at.size());
    PeriodLoans source(loans);
    if (scenarios) {
      // The scenario is written whole: its loans gathered first.
      for (std::size_t j = 0; j < loans.at.size(); ++j) sub.loans[j] = (*loans.current)[loans.at[j]];
      if (!scenarios(k + 1, sub, error)) return Outcome::kOutputFailed;
    }
    without_facts_ = SIZE_MAX;
    run::RunSettings settings;
    settings.jobs = jobs;
    settings.workers = workers;
    settings.final_installment = request_.final_installment;
    settings.explain = request_.explain;
    settings.progress = false;  // the schedule shows its own
    if (!scenarios) settings.on_taken = [&](const run::LoanBatch& batch) { source.Gather(batch); };
    settings.on_settled = [&](std::span<const run::LoanOutcome> outcomes) { Settled(outcomes, k, last); };
    Between hand_on(out, between);
    run::RunFigures run_figures;
    if (!run::RunPayroll(sub, source, settings, hand_on, run_figures, error)) return Outcome::kModuleFailed;
    if (!out.ok()) {
      error = "an output could not be written";
      return Outcome::kOutputFailed;
    }
    if (without_facts_ != SIZE_MAX) {
      error = run::NoFactsError(without_facts_);
      return Outcome::kModuleFailed;
    }
    figures.loan_periods += run_figures.calls;
    // The loans still owing go on to the next period, as this one left them.
    std::size_t kept = 0;
    for (std::size_t j = 0; j < loans.open.size(); ++j) {
      if (loans.stays[j] == 0) continue;
      loans.open[kept] = loans.open[j];
      loans.at[kept++] = j;
    }
    loans.open.resize(kept);
    loans.at.resize(kept);
    loans.current = &sub.loans;
    loans.turn ^= 1;
    return Outcome::kDone;
  }

  // Finishes the schedules no settled period finished (when every period
  // is skipped).
  void FinishRest() {
    for (std::size_t id = 0; id < schedules_.size(); ++id) {
      if (!finished_[id]) Finish(Begun(id), plan_.size(), 0);
    }
  }

  const std::vector<LoanSchedule>& schedules() const { return schedules_; }

 private:
  // The run's observer, on the calling thread: `between` after each batch
  // of outcomes (the settling threads took them in).
  class Between : public run::RunObserver {
   public:
    Between(const ScheduleObserver& out, const std::function<void(std::size_t)>& between)
        : out_(out), between_(between) {}
    void Settled(const run::LoanOutcome& /*outcome*/) override {}
    void SettledBatch(const run::OutcomeBatch& batch) override {
      calls_ += batch.outcomes.size();
      if (between_) between_(calls_);
    }
    bool ok() const override { return out_.ok(); }

   private:
    const ScheduleObserver& out_;
    const std::function<void(std::size_t)>& between_;
    std::size_t calls_ = 0;
  };

  // On a settling thread: each loan of `outcomes`, settled in plan_[k],
  // made the loan of the next period, its line added and, when its
  // schedule ends here, finished. Each loan is only this thread's.
  void Settled(std::span<const run::LoanOutcome> outcomes, std::size_t k, bool last) {
    Settling& loans = *loans_;
    const run::Period& p = plan_[k].period;
    for (const run::LoanOutcome& outcome : outcomes) {
      const std::size_t i = outcome.loan;
      if (!outcome.has_facts) {
        const std::lock_guard lock(without_facts_mutex_);
        without_facts_ = std::min(without_facts_, i);
        continue;
      }
      const std::size_t id = loans.open[i];
      // The loan settled, made the next period's where it is.
      const run::PeriodMove move =
          run::NextLoan(loans.sub[loans.turn].loans[i], outcome.rows, outcome.facts, p);
      LoanSchedule& sch = Begun(id);
      PeriodLine line;
      line.period = p;
      line.move = move;
      line.due = outcome.facts.due == 1;
      line.beyond_balance = move.balance_after < 0 && move.capital > 0;
      line.final_installment = outcome.final_installment;
      if (outcome.explained) line.trace.assign(outcome.explanation);
      const bool goes_on = AddSettledPeriod(sch, line, stop_stalled_);
      loans.stays[i] = goes_on ? 1 : 0;
      if (!goes_on) {
        Finish(sch, plan_.size(), 0);
        finished_[id] = 1;
      } else if (last) {
        Finish(sch, k + 1, move.balance_after);
        finished_[id] = 1;
      }
    }
  }

  // The schedule `id`, made fresh (in the memory of the batch's schedule
  // before it) when first used: on the thread that settles or skips the
  // loan's first period.
  LoanSchedule& Begun(std::size_t id) {
    LoanSchedule& sch = schedules_[id];
    if (begun_[id] != 0) return sch;
    begun_[id] = 1;
    std::vector<PeriodLine> periods = std::move(sch.periods);
    std::string text = std::move(sch.text);
    periods.clear();
    periods.reserve(std::min<std::size_t>(plan_.size(), 32));
    text.clear();
    sch = LoanSchedule{};
    sch.periods = std::move(periods);
    sch.text = std::move(text);
    sch.index = (*chosen_)[first_ + id];
    const scenario::LoanImage& loan = scenario_->loans[sch.index];
    sch.employee = scenario::EmployeeCode(loan);
    sch.loan = scenario::LoanNumber(loan);
    return sch;
  }

  // The end of a schedule: the periods from plan_[from] on (all skipped)
  // at `balance`, the warning of a loan still owing, and its text.
  void Finish(LoanSchedule& sch, std::size_t from, double balance) const {
    for (std::size_t k = from; k < plan_.size(); ++k) {
      PeriodLine& line = sch.periods.emplace_back();
      line.period = plan_[k].period;
      line.skipped = true;
      line.move.balance_before = line.move.balance_after = balance;
    }
    const bool open = !sch.paid_off && sch.warning != Warning::kNeverPaidOff;
    if (open && !request_.periods && sch.warning == Warning::kNone) sch.warning = Warning::kNotPaidOff;
    if (format_ != nullptr) {
      // In the memory of the text of the batch's schedule before.
      format_->Append(sch, sch.text);
      sch.text_format = format_;
    }
  }

  const std::vector<PlannedPeriod>& plan_;
  const ScheduleRequest& request_;
  const LoanFormat* format_;
  bool stop_stalled_;
  Settling* loans_ = nullptr;
  const scenario::Scenario* scenario_ = nullptr;
  const std::vector<std::size_t>* chosen_ = nullptr;
  std::size_t first_ = 0;  // schedules_[id] is of the loan chosen_[first_ + id]
  std::vector<LoanSchedule> schedules_;
  std::vector<char> begun_;     // begun_[id]: schedules_[id] is made fresh
  std::vector<char> finished_;  // finished_[id]: schedules_[id] is finished
  std::mutex without_facts_mutex_;
  std::size_t without_facts_ = SIZE_MAX;  // the first loan of the run whose call had no facts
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
    // Without a count the walk stops at kMaxPeriods, the same limit RunSchedule uses. For 3
    // monthly periods from January 1 the starts are January 1, February 1 and March 1, so a skip
    // of April 1 is refused.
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

Outcome RunSchedule(const scenario::Scenario& s, const ScheduleRequest& request,
                    const ScheduleSettings& settings, ScheduleObserver& out, const ScenarioSink& scenarios,
                    ScheduleFigures& figures, std::string& error) {
  const std::vector<std::size_t> chosen = ChosenLoans(s, request);
  const std::optional<run::Period> start = FirstPeriod(s, request);
  if (!start) {
    error = "the schedule has no first period";
    return Outcome::kModuleFailed;
  }
  const int limit = request.periods.value_or(kMaxPeriods);
  const std::set<run::Day> skip(request.skip.begin(), request.skip.end());
  const std::vector<PlannedPeriod> plan = Plan(*start, limit, CadenceFor(s, request), skip);
  // The periods up to the last one settled; any after it are skipped, and
  // added to each loan as its schedule is finished.
  std::size_t settled_end = plan.size();
  while (settled_end > 0 && plan[settled_end - 1].skipped) --settled_end;
  // The scenarios of the periods are written whole, so their loans are held
  // together; otherwise a batch holds kLinesHeld lines at most.
  const std::size_t batch_loans =
      scenarios ? std::max<std::size_t>(chosen.size(), 1)
                : std::max<std::size_t>(1, kLinesHeld / static_cast<std::size_t>(limit));
  figures.loans = chosen.size();
  // On a terminal, the loan periods settled of the most the schedule can
  // have (a batch whose loans all end early counts in full).
  const auto periods = static_cast<std::size_t>(limit);
  run::Progress progress(chosen.size() * periods, "loan periods", settings.progress);

  // The workers every period's run takes, started once.
  const std::unique_ptr<run::RunWorkers> workers =
      settings.jobs > 1 ? std::make_unique<run::RunWorkers>(settings.jobs) : nullptr;
  Settling loans;
  for (scenario::Scenario& sub : loans.sub) {
    sub.cpr = s.cpr;
    sub.tnm = s.tnm;
    sub.concepts = s.concepts;
    sub.variables = s.variables;
  }
  // Two batches, each in turn settling while the other, the one before,
  // is handed to `out` a share at a time as the calls of the one settling
  // go, so that writing and settling overlap.
  std::array<Batch, 2> batches{Batch(plan, request, settings.format), Batch(plan, request, settings.format)};
  Batch* before = nullptr;
  std::size_t before_calls = 0;  // the calls its periods made
  std::size_t handed = 0;        // its loans handed on
  const auto hand_on = [&](std::size_t count) {
    for (; before != nullptr && handed < count && out.ok(); ++handed) out.Loan(before->schedules()[handed]);
  };
  for (std::size_t first = 0, n = 0; first < chosen.size() && out.ok(); first += batch_loans, ++n) {
    Batch& batch = batches[n % 2];
    batch.Start(s, chosen, first, std::min(chosen.size(), first + batch_loans), loans);
    const std::size_t held = before != nullptr ? before->schedules().size() : 0;
    // The calls this batch makes, expected from the batch before.
    const std::size_t expected =
        held == 0 ? 1 : std::max<std::size_t>(1, before_calls * batch.schedules().size() / held);
    const std::size_t calls_before = figures.loan_periods;
    const std::function<void(std::size_t)> between = [&](std::size_t calls_in_period) {
      const std::size_t calls = figures.loan_periods - calls_before + calls_in_period;
      hand_on(std::min(held, held * calls / expected));
    };
    const std::size_t in_batch = batch.schedules().size();
    for (std::size_t k = 0; k < settled_end && !batch.done(); ++k) {
      if (plan[k].skipped) {
        batch.Skip(plan[k].period);
      } else {
        const Outcome o = batch.Settle(k, k + 1 == settled_end, settings.jobs, workers.get(), scenarios, out,
                                       between, figures, error);
        if (o != Outcome::kDone) return o;
      }
      progress.Update(first * periods + in_batch * (k + 1));
    }
    progress.Update((first + in_batch) * periods);
    if (settled_end == 0) {
      for (const PlannedPeriod& p : plan) batch.Skip(p.period);
    }
    batch.FinishRest();
    hand_on(held);
    before = &batch;
    before_calls = figures.loan_periods - calls_before;
    handed = 0;
  }
  progress.Finish();  // the line cleared before the last loans' warnings are summed up
  if (before != nullptr) hand_on(before->schedules().size());
  if (!out.ok()) {
    error = "an output could not be written";
    return Outcome::kOutputFailed;
  }
  return Outcome::kDone;
}

}  // namespace dorva::schedule
