#include "standin/balance_book.h"

#include "host/concept_code.h"
#include "host/text.h"
#include "standin/per_thread.h"

namespace dorva::standin {
namespace {

std::string_view Key(std::string_view s) { return host::TrimTrailingSpaces(s); }

using host::ConceptKey;

struct Current {
  bool set = false;
  std::string concept_code;
  std::string loan;
  double balance = 0;
};

Current& Mine() { return PerThread<Current>::Mine(); }

BalanceFallback& Fallback() {
  static BalanceFallback fallback;
  return fallback;
}

}  // namespace

void SetBalanceFallback(BalanceFallback fallback) { Fallback() = std::move(fallback); }

void SetCurrentBalance(std::string_view concept_code, std::string_view loan, double balance) {
  Current& current = Mine();
  current.set = true;
  current.concept_code.assign(ConceptKey(concept_code));
  current.loan.assign(Key(loan));
  current.balance = balance;
}

void ClearCurrentBalance() { Mine().set = false; }

void ReleaseCurrentBalance() { PerThread<Current>::Release(); }

double LookUpBalance(std::string_view concept_code, std::string_view loan) {
  const std::string_view c = ConceptKey(concept_code);
  const std::string_view l = Key(loan);
  const Current& current = Mine();
  if (current.set && c == current.concept_code && l == current.loan) return current.balance;
  const BalanceFallback& fallback = Fallback();
  return fallback ? fallback(c, l) : 0.0;
}

}  // namespace dorva::standin
