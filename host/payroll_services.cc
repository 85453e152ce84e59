/*
 * Turns text into a byte by trimming spaces, checking the whole text against a decimal grammar,
 * converting it and narrowing the truncated value. Each rejection gives 0, so callers cannot tell
 * bad text from a real zero.
 */
#include "host/payroll_services.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "dorva/layout.h"
#include "host/host_binding.h"
#include "host/text.h"

namespace dorva::host {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// sign? digits ('.' digits*)? ([eE] sign? digits)?
bool IsDecimalNumber(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i > start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (!digits()) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    // The result is ignored because "5." is accepted; ".5" has already failed for want of a
    // leading digit.
    digits();
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

}  // namespace

std::uint8_t detail::ReadNonEmptyAsNumber(std::string_view text) {
  text = TrimLeadingSpaces(TrimTrailingSpaces(text));
  if (!IsDecimalNumber(text)) return 0;
  // std::from_chars accepts a minus sign but no plus.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || !std::isfinite(value)) return 0;
  constexpr double kTwoTo63 = 9223372036854775808.0;
  const double whole = std::trunc(value);
  // Casting a double outside the int64_t range is undefined; -2^63 fits, 2^63 does not.
  if (whole >= kTwoTo63 || whole < -kTwoTo63) return 0;
  return static_cast<std::uint8_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(whole)));
}

}  // namespace dorva::host
