// schedule.h: a loan's repayment schedule computed by the module itself:
// the scenario's loans settled period after period by the payroll run, each
// next period made by the host's part between two periods
// (run/next_period.h), until every loan is paid off or a limit. Called on
// one thread, which settles each period on the payroll run's workers; the
// results go to a ScheduleObserver one loan at a time, in scenario order,
// on the calling thread, as plain data a table, a file or a report can
// render.
#ifndef DORVA_SCHEDULE_SCHEDULE_H_
#define DORVA_SCHEDULE_SCHEDULE_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/next_period.h"
#include "run/payroll_run.h"
#include "run/run_results.h"
#include "scenario/scenario.h"

namespace dorva::schedule {

// Periods settled at most when the schedule runs until every loan is paid
// off.
inline constexpr int kMaxPeriods = 600;
// The most periods a request may ask for.
inline constexpr int kMostPeriods = 9999;
// Without a period count, a loan whose balance has not fallen in this many
// installments in a row, or in this many periods in a row whatever fell
// due, is stopped: it never pays off.
inline constexpr int kStalledInstallments = 3;
inline constexpr int kStalledPeriods = 12;

// --employee CODE [--prestamo NUMBER]: the loans of an employee, or one of
// them. Compared with MSP:EMPLEADO and MSP:Prestamo, trailing spaces
// ignored.
struct LoanChoice {
  std::string employee;
  std::optional<std::string> loan;
};

struct ScheduleRequest {
  std::vector<LoanChoice> loans;      // empty: every loan of the scenario
  std::optional<int> periods;         // nullopt: until paid off, at most kMaxPeriods
  std::optional<run::Cadence> every;  // nullopt: the cadence of the scenario's period
  std::optional<run::Day> from;       // the first period is the calendar period beginning here
  std::vector<run::Day> skip;         // first days of the periods not settled
  // The host's final-installment rule (run/final_installment.h): on, a
  // loan's last deduction takes it to exactly 0.
  bool final_installment = true;
  // Loans whose calls have their trace turned on for this schedule only
  // (run::RunSettings::explain); each of their periods keeps its trace.
  std::vector<run::ExplainChoice> explain;
};

// One loan in one period. A skipped period has no call: nothing moves.
struct PeriodLine {
  run::Period period;
  bool skipped = false;
  bool due = false;      // an installment fell due
  run::PeriodMove move;  // the rows posted and the balance before and after
  // The capital part went beyond the balance: it ends below 0.
  bool beyond_balance = false;
  // Set when the final-installment rule lowered the installment.
  std::optional<run::FinalInstallment> final_installment;
  // The call's trace lines, for a loan explained on request (else empty).
  std::string trace;
};

enum class Warning {
  kNone,
  kBalanceDoesNotFall,  // a period with an installment due left the balance where it was, or raised it
  kNeverPaidOff,        // stopped: the balance stopped falling (kStalledInstallments, kStalledPeriods)
  kNotPaidOff,          // still owing after kMaxPeriods periods
  kAlreadyPaidOff,      // the balance was 0 or less before the first period
};

class LoanFormat;

struct LoanSchedule {
  std::size_t index = 0;  // the loan's place in the scenario
  std::string employee;   // MSP:EMPLEADO, trailing spaces removed
  std::string loan;       // MSP:Prestamo, trailing spaces removed
  std::vector<PeriodLine> periods;
  // Totals over the periods.
  int installments = 0;  // periods with an installment due
  double interest = 0;
  double capital = 0;
  double insurance = 0;
  std::optional<std::size_t>
      paid_off;  // the period (index into periods) in which the balance reached 0 or less
  Warning warning = Warning::kNone;
  // For kBalanceDoesNotFall the first such period; for kNeverPaidOff the
  // first period of those in which it did not fall; for kAlreadyPaidOff the
  // first period settled.
  std::size_t warning_period = 0;
  std::size_t beyond_balance = 0;  // periods whose capital part went beyond the balance
  std::size_t lowered = 0;         // periods whose installment the final-installment rule lowered
  // Periods and installments in a row since the balance last fell.
  int periods_not_falling = 0;
  int installments_not_falling = 0;
  // The loan in the form `text_format` writes, made as the loan's schedule
  // was finished; nullptr (and no text) when RunSchedule was given none.
  const LoanFormat* text_format = nullptr;
  std::string text;
};

// An output that writes each loan as a text made from its schedule alone
// (CSV, JSON, the table): given to RunSchedule, it makes each loan's text
// on the thread that settled the loan's last period, several at once.
class LoanFormat {
 public:
  virtual ~LoanFormat() = default;
  // Appends the text of `schedule` to `text`. Called from any thread.
  virtual void Append(const LoanSchedule& schedule, std::string& text) const = 0;
  // The text of `schedule` in this form: the one made beside the settling
  // when it was made in this form, else made now in `scratch`.
  std::string_view TextOf(const LoanSchedule& schedule, std::string& scratch) const {
    if (schedule.text_format == this) return schedule.text;
    scratch.clear();
    Append(schedule, scratch);
    return scratch;
  }
};

// Adds the settled period `line` to `schedule`: its totals, the period it
// is paid off in, its warning, and, when `stop_stalled`, the stop of a loan
// that never pays off. Returns whether the loan goes on to the next period.
bool AddSettledPeriod(LoanSchedule& schedule, const PeriodLine& line, bool stop_stalled);

class ScheduleObserver {
 public:
  virtual ~ScheduleObserver() = default;
  virtual void Loan(const LoanSchedule& schedule) = 0;
  // False stops the schedule: an output can no longer be written.
  virtual bool ok() const { return true; }
};

// Receives the scenario of period `number` (1 for the first) as the model
// made it, before that period is settled; skipped periods have none.
// Returns false, with `error`, when it cannot be written.
using ScenarioSink = std::function<bool(std::size_t number, const scenario::Scenario& s, std::string& error)>;

// Checks `request` against `s`: a period count of 1 or more, a --from that
// begins a calendar period of the cadence, a scenario with a period, every
// loan named in it. Returns the message of the first fault, nullopt when
// the request can run.
std::optional<std::string> CheckRequest(const scenario::Scenario& s, const ScheduleRequest& request);

struct ScheduleFigures {
  std::size_t loan_periods = 0;  // calls of DORVA
  std::size_t loans = 0;
};

enum class Outcome { kDone, kModuleFailed, kOutputFailed };

struct ScheduleSettings {
  // Threads that settle each period: the payroll run's jobs
  // (run::RunSettings::jobs). The schedule is the same for every number.
  unsigned jobs = 1;
  // When set: the form in which each loan's text is made beside its
  // settling (LoanSchedule::text).
  const LoanFormat* format = nullptr;
  // The progress line on a terminal (run/progress.h).
  bool progress = true;
};

// Makes the schedule of the loans `request` names (CheckRequest must have
// passed) and hands each loan's to `out`, in scenario order. `scenarios`
// (may be empty) receives the scenario of every period settled; the loans
// are then held all together, else in batches. Each period of a batch is
// settled on `settings.jobs` threads, which also make each loan's next
// period, its lines and its text. On kModuleFailed or kOutputFailed
// `error` says why.
Outcome RunSchedule(const scenario::Scenario& s, const ScheduleRequest& request,
                    const ScheduleSettings& settings, ScheduleObserver& out, const ScenarioSink& scenarios,
                    ScheduleFigures& figures, std::string& error);

}  // namespace dorva::schedule

#endif  // DORVA_SCHEDULE_SCHEDULE_H_
