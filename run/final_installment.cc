#include "run/final_installment.h"

#include <cmath>

namespace dorva::run {

std::optional<FinalInstallment> ApplyFinalInstallment(const dorva_call_facts& first, double given,
                                                      double balance, const SettleAgain& again) {
  double deducted = CapitalDeducted(first);
  if (!(balance > 0) || !(deducted > balance) || !std::isfinite(deducted) || !std::isfinite(given))
    return std::nullopt;
  // The capital part grows with the installment: by as much, or in mode V
  // by a little more (the interest falls as the capital part grows). Each
  // step moves the installment by what the last call missed the balance by.
  // The step starts from the installment the call used: the payroll's, or
  // less where normal interest bounded it by the balance plus the interest.
  double used = first.installment;
  double installment = given;
  std::optional<double> best;  // the installment of the largest part within the balance
  double best_part = 0;
  for (int call = 1; call < kFinalInstallmentCalls && deducted != balance; ++call) {
    installment = used - (deducted - balance);
    const dorva_call_facts facts = again(installment);
    used = facts.installment;
    deducted = CapitalDeducted(facts);
    if (deducted <= balance && (!best || deducted > best_part)) {
      best = installment;
      best_part = deducted;
    }
  }
  if (!best) {
    again(given);
    return std::nullopt;
  }
  if (*best != installment) again(*best);
  return FinalInstallment{given, *best};
}

}  // namespace dorva::run
