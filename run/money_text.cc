#include "run/money_text.h"

#include <algorithm>
#include <cmath>

#include "host/real_text.h"

namespace dorva::run {
namespace {

constexpr double kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr std::int64_t kIntPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                            100000, 1000000, 10000000, 100000000, 1000000000};

int Clamped(int decimals) { return std::clamp(decimals, 0, kMaxMoneyDecimals); }

// `plain` (sign, digits, point, digits) with commas between the thousands
// of its whole part.
std::string Grouped(std::string_view plain) {
  const std::size_t begin = !plain.empty() && plain[0] == '-' ? 1 : 0;
  std::size_t point = plain.find('.');
  if (point == std::string_view::npos) point = plain.size();
  std::string out(plain.substr(0, begin));
  out.reserve(plain.size() + (point - begin) / 3);
  for (std::size_t i = begin; i < point; ++i) {
    if (i > begin && (point - i) % 3 == 0) out.push_back(',');
    out.push_back(plain[i]);
  }
  out.append(plain.substr(point));
  return out;
}

bool IsDecimal(std::string_view s) {
  std::size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
  bool digit = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      digit = true;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace

std::string RoundedDecimal(std::string_view exact, int decimals) {
  if (!IsDecimal(exact)) return std::string(exact);
  decimals = Clamped(decimals);
  const bool negative = exact[0] == '-';
  if (negative) exact.remove_prefix(1);
  const std::size_t point = std::min(exact.find('.'), exact.size());
  const std::string_view whole = exact.substr(0, point);
  const std::string_view fraction = point < exact.size() ? exact.substr(point + 1) : std::string_view();
  // The kept digits, whole and fraction, padded with zeros; then one up
  // when the first dropped digit is 5 or more.
  std::string digits(whole.empty() ? "0" : whole);
  const auto places = static_cast<std::size_t>(decimals);
  for (std::size_t i = 0; i < places; ++i) digits.push_back(i < fraction.size() ? fraction[i] : '0');
  if (static_cast<std::size_t>(decimals) < fraction.size() &&
      fraction[static_cast<std::size_t>(decimals)] >= '5') {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  // No leading zeros before the point but one.
  const std::size_t whole_digits = digits.size() - static_cast<std::size_t>(decimals);
  std::size_t lead = 0;
  while (lead + 1 < whole_digits && digits[lead] == '0') ++lead;
  std::string out;
  if (negative && digits.find_first_not_of('0') != std::string::npos) out.push_back('-');
  out.append(digits, lead, whole_digits - lead);
  if (decimals > 0) {
    out.push_back('.');
    out.append(digits, whole_digits);
  }
  return out;
}

std::string MoneyText(std::string_view exact, int decimals) {
  return Grouped(RoundedDecimal(exact, decimals));
}

std::string MoneyText(double amount, int decimals) {
  std::int64_t units = 0;
  if (RoundedUnits(amount, decimals, units)) return UnitsText(units, decimals);
  return MoneyText(host::RealText(amount), decimals);
}

bool RoundedUnits(double amount, int decimals, std::int64_t& units) {
  if (!std::isfinite(amount)) return false;
  decimals = Clamped(decimals);
  // The fewest decimals k at which the amount is a whole number of 10^-k
  // that reads back as itself: the digits of its shortest text (below 2^50
  // such units at most one multiple lies within the amount's rounding
  // interval; the report's exact totals rest on the same fact).
  constexpr double kUnique = 1125899906842624.0;  // 2^50
  constexpr double kLargest = 4.0e18;             // a count of units well inside 64 bits
  for (int k = 0; k <= 9; ++k) {
    const double scaled = amount * kPowersOfTen[k];
    if (!(std::fabs(scaled) < kUnique)) return false;
    const double exact = std::nearbyint(scaled);
    if (exact / kPowersOfTen[k] != amount) continue;
    const auto whole = static_cast<std::int64_t>(exact);
    if (k <= decimals) {
      if (!(std::fabs(exact) * kPowersOfTen[decimals - k] < kLargest)) return false;
      units = whole * kIntPowersOfTen[decimals - k];
      return true;
    }
    const std::int64_t unit = kIntPowersOfTen[k - decimals];
    std::int64_t q = whole / unit;
    const std::int64_t r = whole % unit;
    if ((r < 0 ? -r : r) * 2 >= unit) q += whole < 0 ? -1 : 1;
    units = q;
    return true;
  }
  return false;
}

std::string UnitsText(std::int64_t units, int decimals) {
  decimals = Clamped(decimals);
  const bool negative = units < 0;
  std::uint64_t magnitude =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  while (digits.size() <= static_cast<std::size_t>(decimals)) digits.push_back('0');
  std::string plain;
  if (negative) plain.push_back('-');
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (i + 1 == static_cast<std::size_t>(decimals)) plain.push_back('.');
    plain.push_back(digits[i]);
  }
  return Grouped(plain);
}

}  // namespace dorva::run
