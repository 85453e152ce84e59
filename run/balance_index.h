// balance_index.h: what O_SLDMSP answers for a loan other than the one
// being settled: the balance of the first loan in the file whose capital
// concept (its first 4 characters) and loan number match, trailing spaces
// ignored; else 0. The index is built on the first such look-up, so a run
// that makes none (the module asks only for the loan it settles) pays
// nothing for it.
#ifndef DORVA_RUN_BALANCE_INDEX_H_
#define DORVA_RUN_BALANCE_INDEX_H_

#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "scenario/scenario.h"

namespace dorva::run {

// The key two loans match by: the capital concept's first 4 characters and
// the loan number without its trailing spaces.
std::string BalanceKey(std::string_view concept_code, std::string_view loan);

class BalanceIndex {
 public:
  explicit BalanceIndex(const scenario::LoanArray& loans) : loans_(loans) {}
  // Over the loans of `loans` at the indexes `order` holds, in that order
  // (the loans of a run gathered from a larger array); `order` is kept,
  // not copied.
  BalanceIndex(const scenario::LoanArray& loans, std::span<const std::size_t> order)
      : loans_(loans), order_(order) {}

  double Find(std::string_view concept_code, std::string_view loan);

 private:
  void Build();

  const scenario::LoanArray& loans_;
  std::optional<std::span<const std::size_t>> order_;
  std::once_flag built_;
  std::optional<std::unordered_map<std::string, std::size_t>> index_;
};

}  // namespace dorva::run

#endif  // DORVA_RUN_BALANCE_INDEX_H_
