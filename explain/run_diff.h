// run_diff.h: the comparison of two runs, what changed and why: per
// employee and loan, the deduction under each concept before and now and
// the difference, with the reason in words from what the two runs say of
// the loan (its call's facts and fields when the runs are at hand, only
// its rows when they come as results CSVs); totals per concept that
// reconcile exactly (before + changes = now). Used by `dorva diff`; pure,
// one thread at a time.
#ifndef DORVA_EXPLAIN_RUN_DIFF_H_
#define DORVA_EXPLAIN_RUN_DIFF_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/decimal_total.h"
#include "run/results_csv.h"
#include "run/run_results.h"
#include "scenario/scenario.h"

namespace dorva::explain {

// What an insurance premium was charged on.
struct PremiumTerms {
  std::int32_t days = 0;            // DiaPrd: the period's days, no more than those paid
  bool on_balance = false;          // "Seguro" S for the insurance concept: on the balance
  double loan_amount = 0;           // MSP:Vlr_Prestamo, the base otherwise
  double fac_seg = 0, div_seg = 0;  // the payroll type's scale
};

// What a run says of one loan, as the comparison reads it.
struct LoanSide {
  std::string employee, loan;
  // Concept code and exact amount (its CSV text), in the order posted.
  std::vector<std::pair<std::string, std::string>> rows;
  // From the loan's call, when the run is at hand (not for a results CSV).
  bool has_call = false;
  bool due = false;
  unsigned interest_method = DORVA_INTEREST_NONE;  // the call's facts
  bool interest_generated = false;                 // interest by elapsed days generated in the period
  // The days the interest was charged for (DiaInt, on the loan's basis),
  // when the call charged interest and the run's setting was at hand.
  std::optional<double> interest_days;
  double installment = 0;     // MSP:Cuota, as the payroll gave it
  double rate = 0;            // MSP:I, a year
  std::string year_basis;     // MSP:Tp_Ano
  std::string interest_kind;  // MSP:Pag_Interes
  double insurance_rate = 0;  // MSP:Tasa_Seg
  unsigned insurance_outcome = DORVA_INSURANCE_NOT_RUN;
  // What the premium was charged on, when the call charged one and the
  // run's setting was at hand.
  std::optional<PremiumTerms> premium_terms;
  double interest = 0, premium = 0;  // the call's facts: VlrInt and VlrSeg
  double balance = 0;                // before the call
  double balance_after = 0;          // less the capital part, as the payroll books it
  bool beyond_balance = false;
  bool final_installment = false;  // the host's rule lowered the installment...
  double installment_used = 0;     // ...to this
};

// The loans of a results CSV: the rows of each employee and loan
// gathered, in the order of each loan's first row.
std::vector<LoanSide> LoansOfCsv(const std::vector<run::ResultsCsvRow>& rows);

// Reads each call of one run as the comparison needs it: the call's rows,
// fields and facts, and the interest days, which the facts do not carry:
// counted again from them, the loan as the call left it and the run's
// period, by the module's own day counts (host/day_count.h).
class LoanReader {
 public:
  // `setting`: the scenario the run settled (its period, payroll type and
  // the switch "Msp:PerInt"); only copied from.
  explicit LoanReader(const scenario::Scenario& setting);
  LoanReader(LoanReader&&) noexcept;
  LoanReader& operator=(LoanReader&&) noexcept;
  ~LoanReader();

  LoanSide Read(const run::LoanOutcome& outcome) const;

 private:
  struct Setting;
  std::unique_ptr<Setting> setting_;
};

// Why a loan's rows changed: each kind the comparison tells, in the order
// the reason gives them. Its words have one home, explain/run_diff.cc.
enum class ChangeKind {
  kNewLoan,               // rows now, no loan before (the runs at hand)
  kNoRowBefore,           // rows now, none before (results only: new, or not due)
  kPaidOff,               // paid off the period before, not in the payroll now
  kLeftPayroll,           // in the payroll before, not now, not paid off
  kNoRowNow,              // rows before, none now (results only)
  kNotDue,                // due before, not now
  kDueAgain,              // due now, not before
  kInterestGenerated,     // interest by elapsed days now, none before
  kInterestNotGenerated,  // the other way round
  kInstallment,           // MSP:Cuota changed
  kFinalInstallment,      // the host's final-installment rule lowered it
  kRate,                  // MSP:I changed
  kInterestDays,          // the days of interest changed
  kInterestMethod,        // the method, MSP:Pag_Interes or MSP:Tp_Ano changed
  kInsuranceRate,         // MSP:Tasa_Seg changed
  kInsuranceOutcome,      // the premium charged now and not before, or the other way round
  kPremiumTerms,          // the premium's days, base or the payroll type's scale changed
  kBeyondBalance,         // a capital part beyond the balance now
  kBalance,               // none of the above: the balance moved
  kRows,                  // results only: the rows that came, went or changed
};

// The kind's name in the JSON output ("new-loan", "interest-days", ...).
std::string_view ChangeKindName(ChangeKind kind);

struct ConceptChange {
  std::string concept_code;
  std::string before, now;  // exact amounts; "" where the loan had no row
  std::string change;       // now - before, exact
};

struct LoanChange {
  std::string employee, loan;
  std::vector<ConceptChange> concepts;
  std::vector<ChangeKind> kinds;  // what the reason tells, each once, in its order
  std::string reason;             // in words
};

struct ConceptTotal {
  std::string concept_code;
  run::DecimalTotal before, now;                  // exact
  run::DecimalTotal before_rounded, now_rounded;  // of the amounts rounded
};

struct RunDiff {
  std::vector<LoanChange> loans;     // the loans whose rows changed (every loan, with `all`)
  std::vector<ConceptTotal> totals;  // per concept, over every loan, by code
  std::size_t loans_before = 0, loans_now = 0;
};

// The loans of `now` in their order, then those only `before` had; the
// totals' rounded sums of the amounts rounded to `decimals` places.
RunDiff Compare(const std::vector<LoanSide>& before, const std::vector<LoanSide>& now, bool all = false,
                int decimals = 2);

// employee,loan,concept,before,now,change,reason; then a line per concept
// with the loan "(total)"; amounts exact.
std::string DiffCsv(const RunDiff& diff);
// {"loans":[...],"totals":[...]}; amounts exact, as JSON numbers; each
// loan with its reason in words and its kinds by name.
std::string DiffJson(const RunDiff& diff);
// An aligned table for a terminal, amounts rounded to `decimals` places
// (run/money_text.h; the places Compare was given); each change is now
// less before as shown, so that every line and the totals reconcile as
// printed.
std::string DiffTable(const RunDiff& diff, int decimals);

}  // namespace dorva::explain

#endif  // DORVA_EXPLAIN_RUN_DIFF_H_
