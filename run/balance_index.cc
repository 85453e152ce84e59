/*
 * Answers balance look-ups by capital concept and loan number from a hash index that the first
 * Find builds.
 */
#include "run/balance_index.h"

#include "dorva/field_codec.hpp"
#include "host/concept_code.h"
#include "host/text.h"

namespace dorva::run {
std::string BalanceKey(std::string_view concept_code, std::string_view loan) {
  std::string key(host::ConceptKey(concept_code));
  // The separator keeps a short concept from running into the loan number: "AB" with "C1" must
  // differ from "ABC" with "1".
  key.push_back('\0');
  key.append(host::TrimTrailingSpaces(loan));
  return key;
}

double BalanceIndex::Find(std::string_view concept_code, std::string_view loan) {
  // Concurrent first callers wait for one build.
  std::call_once(built_, [this] { Build(); });
  const auto it = index_->find(BalanceKey(concept_code, loan));
  return it == index_->end() ? 0.0 : loans_[it->second].balance;
}

void BalanceIndex::Build() {
  index_.emplace();
  const std::size_t n = order_ ? order_->size() : loans_.size();
  index_->reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    // Stores positions in loans_, not in order_, as Find reads loans_ directly.
    const std::size_t i = order_ ? (*order_)[k] : k;
    const scenario::LoanImage& l = loans_[i];
    index_->emplace(BalanceKey(codec::LoadText(l.cmp.data() + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH),
                               codec::LoadText(l.msp.data() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH)),
                    i);  // emplace keeps the first loan of a key
  }
}

}  // namespace dorva::run
