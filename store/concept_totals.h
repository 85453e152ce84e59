// concept_totals.h: the sum of a run's amounts for each concept code, as
// its record keeps them (`run.totals`) and `dorva log` shows them: each
// code's amounts added in posting order as doubles. Used on one thread.
#ifndef DORVA_STORE_CONCEPT_TOTALS_H_
#define DORVA_STORE_CONCEPT_TOTALS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorva::store {

class ConceptTotals {
 public:
  void Add(std::string_view code, double amount);
  // "CODE TOTAL\n" for each code in the order of the codes, the total as
  // every output shows a real; "" for a run without rows.
  std::string Text() const;
  // The codes and totals of a Text; false for a text that is not one.
  static bool Parse(std::string_view text, std::vector<std::pair<std::string, double>>& out);

 private:
  std::vector<std::pair<std::string, double>> totals_;  // few codes: looked up in turn
};

}  // namespace dorva::store

#endif  // DORVA_STORE_CONCEPT_TOTALS_H_
