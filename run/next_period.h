// next_period.h: the host's part between two payroll periods, written once:
// which period follows a settled one, and what the payroll application does
// to a loan after its call to make the loan of that next period. Used by
// `dorva run --next-out`, `dorva schedule` and the store's next period;
// pure functions (and one run observer), callable from any thread.
// docs/schedule.md gives each rule with its reason.
#ifndef DORVA_RUN_NEXT_PERIOD_H_
#define DORVA_RUN_NEXT_PERIOD_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "dorva/dorva.h"
#include "run/run_results.h"
#include "scenario/scenario.h"

namespace dorva::run {

using Day = std::chrono::sys_days;

// How the periods after the first follow the calendar: a month (the 1st to
// the last day) or a half month (the 1st to the 15th, the 16th to the last
// day).
enum class Cadence { kMonth, kHalfMonth };

// "month" or "half-month"; nullopt for any other text.
std::optional<Cadence> ParseCadence(std::string_view text);
std::string_view CadenceName(Cadence every);

// A payroll period: CPR:F_Ini, CPR:F_Fin and the days paid tnm:dias_p.
struct Period {
  Day first;
  Day last;
  double days_paid = 0;
  friend bool operator==(const Period&, const Period&) = default;
};

// The first and last day a scenario file can name.
inline constexpr Day kFirstDay = std::chrono::year{1} / 1 / 1;
inline constexpr Day kLastDay = std::chrono::year{9999} / 12 / 31;

// "YYYY-MM-DD".
std::string DayText(Day d);

// The scenario's period; nullopt when F_Ini or F_Fin holds no date, or the
// last day lies before the first.
std::optional<Period> ScenarioPeriod(const scenario::Scenario& s);

// Makes `p` the scenario's period: CPR:F_Ini, CPR:F_Fin and tnm:dias_p. The
// rest of the payroll type stays.
void SetPeriod(scenario::Scenario& s, const Period& p);

// The cadence a scenario's period implies: a half month when the period is
// one (the 1st to the 15th, or the 16th to the last day of a month), else a
// month.
Cadence CadenceOf(const Period& p);

// The days paid of a period from `first` to `last` counted on 30-day
// months: a month's last day counts as its 30th, a 31st as a 30th. A
// calendar month gives 30, each half 15.
double DaysPaid(Day first, Day last);

// The calendar period that begins on `first`, which must be the first day
// of one: a 1st, or for half months a 1st or a 16th. nullopt otherwise.
std::optional<Period> CalendarPeriodStarting(Day first, Cadence every);

// The period after the one that ends on `last`: from the next day to the
// next calendar boundary of `every` (so a first period that is not a
// calendar period is followed by the rest of its month or half month).
// nullopt when it would begin after 9999-12-31.
std::optional<Period> FollowingPeriod(Day last, Cadence every);

// One loan's period as the host books it: the amounts of the rows its call
// posted and the balance before and after.
struct PeriodMove {
  double interest = 0;   // the row under Cpto_I, 0 when none
  double capital = 0;    // the capital part booked: the row under Cpto_K, or minus the row under Cpto_KN
  double insurance = 0;  // the row under Cpto_S, 0 when none
  double balance_before = 0;
  double balance_after = 0;
  bool paid_off() const { return balance_after <= 0; }
};

// Makes `loan`, as its call in `settled` left it (the module's write-backs
// of F_Ult_Int and Per_I in place), the loan of the next period, from the
// rows the call posted and its facts:
// - the balance falls by the capital part as posted: less the row under
//   Cpto_K, plus the row under Cpto_KN (a negative part); nothing posted,
//   nothing moves. The facts tell which row is which, so concept codes
//   that share their first four characters cannot be confused;
// - when the installment fell due, F_Ult_Dscto becomes the period's last
//   day;
// - when interest by elapsed days generated interest, F_Ult_Int becomes
//   the call's last day of interest (FchFnlInt);
// - every other field stays.
PeriodMove NextLoan(scenario::LoanImage& loan, std::span<const PostedRow> rows, const dorva_call_facts& facts,
                    const Period& settled);

// Why the next period of the loan at index `loan` of a run cannot be made:
// its call came without its facts (a library that reports none).
std::string NoFactsError(std::size_t loan);

// The loans of the next period, made from the outcomes of a run over the
// period `settled`, in scenario order: every loan by NextLoan, less those
// paid off (balance 0 or less), which the payroll no longer settles. An
// observer of the run; `hook`, when set, sees each loan's move.
class NextPeriodLoans : public RunObserver {
 public:
  using MoveHook = std::function<void(const LoanOutcome& outcome, const PeriodMove& move)>;

  explicit NextPeriodLoans(const Period& settled, MoveHook hook = nullptr)
      : settled_(settled), hook_(std::move(hook)) {}

  void Settled(const LoanOutcome& outcome) override;
  // False once a call came without its facts (a library that reports
  // none); error() says which.
  bool ok() const override { return error_.empty(); }
  const std::string& error() const { return error_; }

  scenario::LoanArray& loans() { return loans_; }

 private:
  Period settled_;
  MoveHook hook_;
  scenario::LoanArray loans_;
  std::string error_;
};

// The scenario of the period after the one `settled` was run for: the same
// payroll type, concepts and variables, the next period (FollowingPeriod in
// the cadence `every`) and the loans `loans`
// (those of a NextPeriodLoans). False with `error` when the settled
// scenario has no period or the next would begin after 9999-12-31.
bool MakeNextScenario(const scenario::Scenario& settled, Cadence every, scenario::LoanArray&& loans,
                      scenario::Scenario& next, std::string& error);

}  // namespace dorva::run

#endif  // DORVA_RUN_NEXT_PERIOD_H_
