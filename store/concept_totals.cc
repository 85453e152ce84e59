/*
 * Sums amounts by concept code, writes the sums as sorted lines and reads such lines back. Add
 * keeps the codes in order of first appearance; Text sorts a copy, so adding can go on afterwards.
 */
#include "store/concept_totals.h"

#include <algorithm>
#include <charconv>

#include "host/real_text.h"

namespace dorva::store {

void ConceptTotals::Add(std::string_view code, double amount) {
  for (auto& [c, total] : totals_) {
    if (c == code) {
      total += amount;
      return;
    }
  }
  totals_.emplace_back(std::string(code), amount);
}

std::string ConceptTotals::Text() const {
  auto sorted = totals_;
  std::sort(sorted.begin(), sorted.end());
  std::string text;
  for (const auto& [code, total] : sorted) text += code + " " + host::RealText(total) + "\n";
  return text;
}

bool ConceptTotals::Parse(std::string_view text, std::vector<std::pair<std::string, double>>& out) {
  out.clear();
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Splits at the last space before the line's end, so a code may itself hold spaces: "A B 12"
    // gives "A B" and 12.
    const std::size_t space = text.rfind(' ', end);
    if (end == std::string_view::npos || space == std::string_view::npos) return false;
    double v = 0;
    const char* first = text.data() + space + 1;
    const char* last = text.data() + end;
    // from_chars reads "nan", "inf" and "-inf" too, as RealText shows them.
    const auto r = std::from_chars(first, last, v);
    // The number must reach exactly to the newline. On false, out keeps the lines read so far.
    if (r.ec != std::errc() || r.ptr != last) return false;
    out.emplace_back(std::string(text.substr(0, space)), v);
    text.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace dorva::store
