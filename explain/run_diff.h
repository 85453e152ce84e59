// run_diff.h: the comparison of two runs, what changed and why: per
// employee and loan, the deduction under each concept before and now and
// the difference, with the reason in words from what the two runs say of
// the loan (its call's facts and fields when the runs are at hand, only
// its rows when they come as results CSVs); totals per concept that
// reconcile exactly (before + changes = now). Used by `dorva diff`; pure,
// one thread at a time.
#ifndef DORVA_EXPLAIN_RUN_DIFF_H_
#define DORVA_EXPLAIN_RUN_DIFF_H_

#include <string>
#include <utility>
#include <vector>

#include "run/decimal_total.h"
#include "run/results_csv.h"
#include "run/run_results.h"

namespace dorva::explain {

// What a run says of one loan, as the comparison reads it.
struct LoanSide {
  std::string employee, loan;
  // Concept code and exact amount (its CSV text), in the order posted.
  std::vector<std::pair<std::string, std::string>> rows;
  // From the loan's call, when the run is at hand (not for a results CSV).
  bool has_call = false;
  bool due = false;
  bool interest_generated = false;  // interest by elapsed days generated in the period
  double installment = 0;           // MSP:Cuota, as the payroll gave it
  double rate = 0;                  // MSP:I, a year
  std::string year_basis;           // MSP:Tp_Ano
  std::string interest_kind;        // MSP:Pag_Interes
  double insurance_rate = 0;        // MSP:Tasa_Seg
  double balance = 0;               // before the call
  double balance_after = 0;         // less the capital part, as the payroll books it
  bool beyond_balance = false;
  bool final_installment = false;  // the host's rule lowered the installment...
  double installment_used = 0;     // ...to this
};

// The loans of a results CSV: the rows of each employee and loan
// gathered, in the order of each loan's first row.
std::vector<LoanSide> LoansOfCsv(const std::vector<run::ResultsCsvRow>& rows);

// The loan as a call of a run left it: its rows, fields and facts.
LoanSide LoanOfOutcome(const run::LoanOutcome& outcome);

struct ConceptChange {
  std::string concept_code;
  std::string before, now;  // exact amounts; "" where the loan had no row
  std::string change;       // now - before, exact
};

struct LoanChange {
  std::string employee, loan;
  std::vector<ConceptChange> concepts;
  std::string reason;  // in words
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
// {"loans":[...],"totals":[...]}; amounts exact, as JSON numbers.
std::string DiffJson(const RunDiff& diff);
// An aligned table for a terminal, amounts rounded to `decimals` places
// (run/money_text.h; the places Compare was given); each change is now
// less before as shown, so that every line and the totals reconcile as
// printed.
std::string DiffTable(const RunDiff& diff, int decimals);

}  // namespace dorva::explain

#endif  // DORVA_EXPLAIN_RUN_DIFF_H_
