/*
 * Rounds an amount to decimal text first and then works on the characters alone, dropping a minus
 * sign left on zero and grouping the whole digits in threes.
 */
#include "cli/money_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dorva::cli {

std::string MoneyText(double amount, int digits) {
  if (std::isnan(amount)) return "nan";
  if (std::isinf(amount)) return amount < 0 ? "-inf" : "inf";
  digits = std::clamp(digits, 0, 9);
  // The largest double has 309 whole digits; with sign, point and nine decimals that makes 320
  // characters.
  char text[400];
  const int n = std::snprintf(text, sizeof text, "%.*f", digits, amount);
  std::string plain(text, static_cast<std::size_t>(std::max(n, 0)));
  if (plain == "-0" || (plain.starts_with("-0.") && plain.find_first_not_of("0.", 1) == std::string::npos))
    plain.erase(0, 1);  // a negative amount that rounds to nothing
  const bool negative = plain.starts_with('-');
  const std::size_t begin = negative ? 1 : 0;
  std::size_t point = plain.find('.');
  if (point == std::string::npos) point = plain.size();
  std::string grouped = plain.substr(0, begin);
  for (std::size_t i = begin; i < point; ++i) {
    // For "1234567" point is 7, so commas go before indexes 1 and 4.
    if (i > begin && (point - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(plain[i]);
  }
  return grouped + plain.substr(point);
}

}  // namespace dorva::cli
