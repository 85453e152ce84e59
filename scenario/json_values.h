// json_values.h: the conversions of one JSON value of a scenario into
// what a record field holds, by the rules of its field, and how a piece of
// the input is shown in a message. Pure functions, called by the scenario
// parser from any thread.
#ifndef DORVA_SCENARIO_JSON_VALUES_H_
#define DORVA_SCENARIO_JSON_VALUES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dorva/field_codec.hpp"
#include "host/day_number.h"
#include "scenario/scenario.h"

namespace dorva::scenario {

bool IsValidUtf8(std::string_view s);

// Shows a piece of the input in a message: quoted, control characters
// escaped (and every byte above 0x7f when the text is not valid UTF-8),
// cut after a few dozen bytes.
std::string Quote(std::string_view s);

// A number's literal text for a message, cut after a few dozen bytes.
std::string ShownNumber(std::string_view s);

// Whether a JSON number is written without a fraction or an exponent.
bool IsIntegerLiteral(std::string_view number);

// Each conversion below returns false with `why` saying what is wrong.

// A decimal of at most this many digits in all, without an exponent, is
// converted by ShortDecimalValue.
inline constexpr int kShortDecimalDigits = 15;

// The double nearest to -digits / 10^decimals when `negative`, else to
// digits / 10^decimals, for `digits` of at most kShortDecimalDigits digits
// and decimals <= kShortDecimalDigits: both are exact doubles, so one
// division rounds correctly (the value from_chars gives, in a fraction of
// the time). ToReal converts such a number this way, and so does the plain
// loan reader.
inline double ShortDecimalValue(std::uint64_t digits, int decimals, bool negative) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const double v = static_cast<double>(digits) / kPowersOfTen[decimals];
  return negative ? -v : v;
}

// A JSON number as the nearest double. A magnitude too small for a double
// rounds to zero as any decimal reading does; one too large is refused.
bool ToReal(std::string_view number, double& out, std::string& why);

// A JSON integer that fits a signed 32-bit integer.
bool ToWhole(std::string_view number, std::int32_t& out, std::string& why);

// Whether the 10 bytes at `p` are "YYYY-MM-DD" of a Gregorian day from
// 0001-01-01 to 9999-12-31, into `out`; ToDate's rule without its message.
inline bool IsoDate(const char* p, codec::PackedDate& out) {
  bool ok = p[4] == '-' && p[7] == '-';
  // Each digit's value; a byte that is no digit gives one above 9.
  const auto digit = [&](int i) {
    const unsigned v = static_cast<unsigned>(static_cast<unsigned char>(p[i])) - unsigned{'0'};
    ok &= v <= 9;
    return v;
  };
  const unsigned y = ((digit(0) * 10 + digit(1)) * 10 + digit(2)) * 10 + digit(3);
  const unsigned m = digit(5) * 10 + digit(6);
  const unsigned d = digit(8) * 10 + digit(9);
  if (!ok || y < 1 || !host::IsRealDate(y, m, d)) return false;
  out = {static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(m), static_cast<std::uint16_t>(y)};
  return true;
}

// "YYYY-MM-DD" of a Gregorian day from 0001-01-01 to 9999-12-31; "" is no
// date.
bool ToDate(std::string_view text, codec::PackedDate& out, std::string& why);

// A text of the scenario: no control character (below U+0020, tab and NUL
// included, or U+007F), since each text may reach a line of the trace;
// valid UTF-8; at most `max_bytes` bytes.
bool CheckText(std::string_view text, std::size_t max_bytes, std::string& why);

// A variable's value given as a number, as the text the look-up answers:
// an integer literal as its digits, any other number as the real's text.
bool NumberAsText(std::string_view number, std::string& out, std::string& why);

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_JSON_VALUES_H_
