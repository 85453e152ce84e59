// loan_words.h: one call of a loan told in words, amount by amount, as a
// person would write it: whether the installment fell due, the interest
// from the balance, rate, days and year basis of its trace ("interest:
// 400,000.00 at 24 % a year for 15 days on the 360-day basis = 4,000.00"),
// the capital part, the insurance premium, the balance after and what was
// deducted. Read from the call's facts and its trace lines (trace_steps.h);
// amounts by the display rule of run/money_text.h; the words themselves
// are those of explain/loan_words.txt. Used by `dorva explain`; pure,
// callable from any thread.
#ifndef DORVA_EXPLAIN_LOAN_WORDS_H_
#define DORVA_EXPLAIN_LOAN_WORDS_H_

#include <string>
#include <vector>

#include "run/run_results.h"

namespace dorva::explain {

// The line that heads the explanation of a loan: its employee and number.
std::string LoanHeading(const run::LoanOutcome& outcome);

// The lines of the call's explanation, in the order the call decided.
// An outcome without facts (a library of binding version 1) is told by
// its rows alone.
std::vector<std::string> LoanInWords(const run::LoanOutcome& outcome, int decimals);

}  // namespace dorva::explain

#endif  // DORVA_EXPLAIN_LOAN_WORDS_H_
