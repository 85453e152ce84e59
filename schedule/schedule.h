// schedule.h: a loan's repayment schedule computed by the module itself:
// the scenario's loans settled period after period by the payroll run, each
// next period made by the host's part between two periods
// (run/next_period.h), until every loan is paid off or a limit. Called on
// one thread; the results go to a ScheduleObserver one loan at a time, in
// scenario order, as plain data a table, a file or a report can render.
#ifndef DORVA_SCHEDULE_SCHEDULE_H_
#define DORVA_SCHEDULE_SCHEDULE_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run/next_period.h"
#include "scenario/scenario.h"

namespace dorva::schedule {

// Periods settled at most when the schedule runs until every loan is paid
// off.
inline constexpr int kMaxPeriods = 600;
// The most periods a request may ask for.
inline constexpr int kMostPeriods = 9999;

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
};

// One loan in one period. A skipped period has no call: nothing moves.
struct PeriodLine {
  run::Period period;
  bool skipped = false;
  bool due = false;      // an installment fell due
  run::PeriodMove move;  // the rows posted and the balance before and after
};

enum class Warning {
  kNone,
  kBalanceDoesNotFall,  // a period with an installment due left the balance where it was, or raised it
  kNotPaidOff,          // still owing after kMaxPeriods periods
};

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
  std::size_t warning_period = 0;  // for kBalanceDoesNotFall: the first such period
};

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

// Makes the schedule of the loans `request` names (CheckRequest must have
// passed) and hands each loan's to `out`, in scenario order. `scenarios`
// (may be empty) receives the scenario of every period settled; the loans
// are then held all together, else in batches. On kModuleFailed or
// kOutputFailed `error` says why.
Outcome RunSchedule(const scenario::Scenario& s, const ScheduleRequest& request, ScheduleObserver& out,
                    const ScenarioSink& scenarios, ScheduleFigures& figures, std::string& error);

}  // namespace dorva::schedule

#endif  // DORVA_SCHEDULE_SCHEDULE_H_
