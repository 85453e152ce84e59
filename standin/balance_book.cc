#include "standin/balance_book.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/concept_code.h"
#include "host/text.h"
#include "standin/concept_word.h"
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
  // Neither text holds a NUL: a look-up whose concept has this word and
  // whose loan number is this c_str() is this loan's.
  bool plain = false;
  std::uint32_t concept_word = 0;
};

Current& Mine() { return PerThread<Current>::Mine(); }

// Whether the NUL-terminated `text`, read no further than `limit`
// characters, is `key` followed by nothing but spaces. One pass, no length
// taken first; a NUL ends the text wherever it is.
bool IsKeyThenSpaces(const char* text, std::string_view key, std::size_t limit) {
  std::size_t i = 0;
  for (; i < key.size(); ++i) {
    if (i == limit || text[i] == '\0' || text[i] != key[i]) return false;
  }
  for (; i < limit && text[i] != '\0'; ++i) {
    if (text[i] != ' ') return false;
  }
  return true;
}

BalanceFallback& Fallback() {
  static BalanceFallback fallback;
  return fallback;
}

// The current loan's number with trailing spaces, or another loan.
[[gnu::noinline]] double LookUpOther(const char* concept_code, const char* loan) {
  const Current& current = Mine();
  if (current.set && IsKeyThenSpaces(concept_code, current.concept_code, host::ConceptCode::kMaxLength) &&
      IsKeyThenSpaces(loan, current.loan, std::string_view::npos))
    return current.balance;
  return LookUpBalance(std::string_view(concept_code), std::string_view(loan));
}

}  // namespace

void SetBalanceFallback(BalanceFallback fallback) { Fallback() = std::move(fallback); }

void SetCurrentBalance(std::string_view concept_code, std::string_view loan, double balance) {
  Current& current = Mine();
  current.set = true;
  current.concept_code.assign(ConceptKey(concept_code));
  current.loan.assign(Key(loan));
  current.plain =
      current.concept_code.find('\0') == std::string::npos && current.loan.find('\0') == std::string::npos;
  current.concept_word = ConceptWord(current.concept_code.c_str());
  current.balance = balance;
}

void ClearCurrentBalance() {
  Current& current = Mine();
  current.set = false;
  current.plain = false;
}

void ReleaseCurrentBalance() { PerThread<Current>::Release(); }

double LookUpBalance(const char* concept_code, const char* loan) {
  const Current* current = PerThread<Current>::MineIfAny();
  if (current != nullptr && current->plain && ConceptWord(concept_code) == current->concept_word &&
      std::strcmp(loan, current->loan.c_str()) == 0)
    return current->balance;
  return LookUpOther(concept_code, loan);
}

double LookUpBalance(std::string_view concept_code, std::string_view loan) {
  const std::string_view c = ConceptKey(concept_code);
  const std::string_view l = Key(loan);
  const Current& current = Mine();
  if (current.set && c == current.concept_code && l == current.loan) return current.balance;
  const BalanceFallback& fallback = Fallback();
  return fallback ? fallback(c, l) : 0.0;
}

}  // namespace dorva::standin
