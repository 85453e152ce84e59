// final_installment.h: the host's final-installment rule, written once. A
// call whose capital part goes beyond the loan's balance is made again with
// the installment lowered by the excess, so that the loan's last deduction
// takes it to exactly 0 and never below; the module keeps no state between
// calls, so only the last call counts. The payroll run applies it when
// RunSettings::final_installment is on, and so `dorva run`, `--next-out`,
// the store's next period and the schedule. Pure functions, callable from
// any thread; docs/schedule.md gives the rule and its defaults.
#ifndef DORVA_RUN_FINAL_INSTALLMENT_H_
#define DORVA_RUN_FINAL_INSTALLMENT_H_

#include <functional>
#include <optional>

#include "dorva/dorva.h"
#include "run/run_results.h"

namespace dorva::run {

// Calls the rule makes at most for one loan, the first included. Each later
// call corrects the installment by what the previous one deducted beyond
// (or short of) the balance; one is enough unless mode V moves the interest
// with the installment.
inline constexpr int kFinalInstallmentCalls = 8;

// The capital part the call deducts (its row under Cpto_K); 0 when it
// deducts none: not due, no capital row, or a negative part under Cpto_KN.
inline double CapitalDeducted(const dorva_call_facts& facts) {
  return facts.due == 1 && facts.capital_concept == DORVA_CAPITAL_K ? facts.capital : 0;
}

// Whether the call's deduction takes the balance `balance` below 0. A call
// that deducts nothing takes no balance anywhere, a balance already below 0
// included.
inline bool DeductsBeyondBalance(const dorva_call_facts& facts, double balance) {
  const double deducted = CapitalDeducted(facts);
  return deducted > 0 && deducted > balance;
}

// Settles the loan once more with MSP:Cuota `installment`, the previous
// call's rows, trace lines and write-backs discarded, and returns its facts.
using SettleAgain = std::function<dorva_call_facts(double installment)>;

// The rule for one loan, its first call made with the payroll's installment
// `given` and reported `first`: nullopt when that call stands (it does not
// deduct beyond a positive `balance`); else the installment used, the
// largest tried whose capital part is at most the balance, and the last call
// of `again` was made with it. When no installment tried stays within the
// balance, the payroll's stands: `again` was called last with `given`, and
// the result is nullopt.
std::optional<FinalInstallment> ApplyFinalInstallment(const dorva_call_facts& first, double given,
                                                      double balance, const SettleAgain& again);

}  // namespace dorva::run

#endif  // DORVA_RUN_FINAL_INSTALLMENT_H_
