#include "run/balance_warnings.h"

#include "host/real_text.h"
#include "run/final_installment.h"
#include "scenario/loan_names.h"

namespace dorva::run {
namespace {

enum Kind : std::size_t { kBeyondBalance, kLowered };

std::string Who(const LoanOutcome& o) {
  return std::string(scenario::EmployeeCode(*o.after)) + ' ' + std::string(scenario::LoanNumber(*o.after)) +
         ": ";
}

}  // namespace

std::string BeyondBalanceLine(const LoanOutcome& o) {
  const double balance = o.after->balance;
  if (o.final_installment) {
    return Who(o) + "installment " + host::RealText(o.final_installment->used) + " instead of " +
           host::RealText(o.final_installment->given) + ", paying off the balance " + host::RealText(balance);
  }
  if (!o.has_facts || !DeductsBeyondBalance(o.facts, balance)) return "";
  const double capital = CapitalDeducted(o.facts);
  return Who(o) + "the capital part " + host::RealText(capital) + " goes beyond the balance " +
         host::RealText(balance) + ", which ends at " + host::RealText(balance - capital);
}

BalanceWarnings::BalanceWarnings(std::FILE* out, bool all)
    : summary_(out, all,
               {"with a deduction beyond the balance",
                "paid off exactly by the final-installment rule, the installment lowered"}) {}

void BalanceWarnings::Settled(const LoanOutcome& o) {
  // Most loans of a large payroll are only counted: the line is made for
  // those the summary shows.
  if (o.final_installment) {
    summary_.AddMade(kLowered, [&] { return BeyondBalanceLine(o); });
  } else if (o.has_facts && DeductsBeyondBalance(o.facts, o.after->balance)) {
    summary_.AddMade(kBeyondBalance, [&] { return BeyondBalanceLine(o); });
  }
}

void BalanceWarnings::SettledBatch(const OutcomeBatch& batch) {
  for (const LoanOutcome& o : batch.outcomes) BalanceWarnings::Settled(o);
}

}  // namespace dorva::run
