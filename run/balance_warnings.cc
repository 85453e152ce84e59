/*
 * Sorts settled loans into two kinds of balance warning and hands them to a summary that counts
 * and names them. The work has two halves: the OnSettled callback classifies a batch and leaves
 * the result in found_ under the index of the batch's first loan, and SettledBatch later takes
 * that entry out and passes on its lines and counts. Both halves must therefore see the same
 * batch, starting at the same loan. A batch with no entry is classified on the spot, loan by loan.
 */
#include "run/balance_warnings.h"

#include <optional>
#include <utility>

#include "host/real_text.h"
#include "run/final_installment.h"
#include "scenario/loan_names.h"

namespace dorva::run {
namespace {

// The values index the per-kind arrays and follow the order of the titles given to summary_, so
// the two must change together.
enum Kind : std::size_t { kBeyondBalance, kLowered };

// What the call warns of, if anything.
std::optional<Kind> KindOf(const LoanOutcome& o) {
  // Tested first, so a loan whose installment was lowered counts once, as lowered, whatever its
  // facts say.
  if (o.final_installment) return kLowered;
  if (o.has_facts && DeductsBeyondBalance(o.facts, o.after->balance)) return kBeyondBalance;
  return std::nullopt;
}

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
                "paid off exactly by the final-installment rule, the installment lowered"}),
      all_(all) {}

void BalanceWarnings::Settled(const LoanOutcome& o) {
  // Most loans of a large payroll are only counted: the line is made for
  // those the summary shows.
  if (const std::optional<Kind> kind = KindOf(o))
    summary_.AddMade(*kind, [&] { return BeyondBalanceLine(o); });
}

void BalanceWarnings::LookAt(std::span<const LoanOutcome> outcomes) {
  Found f;
  std::array<std::size_t, kKinds> named{};
  for (std::size_t k = 0; k < outcomes.size(); ++k) {
    const std::optional<Kind> kind = KindOf(outcomes[k]);
    if (!kind) continue;
    ++f.counts[*kind];
    if (all_ || named[*kind] < kWarningsShown) {
      ++named[*kind];
      f.shown.push_back(static_cast<std::uint32_t>(k));
    }
  }
  // The batch is already classified here, so the lock is held just to store the result.
  const std::lock_guard lock(mutex_);
  found_.emplace(outcomes.front().loan, std::move(f));
}

std::function<void(std::span<const LoanOutcome>)> BalanceWarnings::OnSettled() {
  return [this](std::span<const LoanOutcome> outcomes) {
    if (!outcomes.empty()) LookAt(outcomes);
  };
}

void BalanceWarnings::SettledBatch(const OutcomeBatch& batch) {
  if (batch.outcomes.empty()) return;
  Found f;
  {
    const std::lock_guard lock(mutex_);
    const auto it = found_.find(batch.outcomes.front().loan);
    if (it == found_.end()) {
      for (const LoanOutcome& o : batch.outcomes) BalanceWarnings::Settled(o);
      return;
    }
    f = std::move(it->second);
    found_.erase(it);
  }
  std::array<std::size_t, kKinds> named{};
  for (const std::uint32_t k : f.shown) {
    const LoanOutcome& o = batch.outcomes[k];
    // LookAt listed only positions for which KindOf gave a kind, so the optional holds a value.
    const Kind kind = *KindOf(o);
    ++named[kind];
    summary_.AddMade(kind, [&] { return BeyondBalanceLine(o); });
  }
  // The rest are counted without a line: 12 found and 5 named leaves 7.
  for (std::size_t kind = 0; kind < kKinds; ++kind) summary_.Count(kind, f.counts[kind] - named[kind]);
}

}  // namespace dorva::run
