/*
 * Turns the literal text of one JSON value into a double, a 32-bit integer, a packed date or
 * checked text, and words the message when it cannot. Numbers take a quick path for short decimals
 * first, then from_chars, with strtod kept for results out of range. A failure puts its reason in
 * `why`, which success leaves untouched, and the input shown there is cut by Quote or ShownNumber.
 */
#include "scenario/json_values.h"

#include <rapidjson/encodings.h>
#include <rapidjson/memorystream.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "host/real_text.h"
#include "scenario/json_string.h"

namespace dorva::scenario {
namespace {

// Writes nothing; the validator needs somewhere to put what it checked.
struct NullOutput {
  void Put(char) {}
};

// The common short decimal (at most 15 digits, no exponent), such as
// 50123.25.
bool ShortDecimal(std::string_view number, double& out) {
  std::size_t i = 0;
  const bool negative = !number.empty() && number[0] == '-';
  if (negative) i = 1;
  std::uint64_t digits = 0;
  int count = 0;
  int decimals = -1;  // digits after the point, once one is seen
  for (; i < number.size(); ++i) {
    const char c = number[i];
    if (c >= '0' && c <= '9') {
      // Leading zeros count as well, so 0.05 uses three of the digits. The cap keeps `digits`
      // exact as a double and `decimals` inside the table of powers.
      if (++count > kShortDecimalDigits) return false;
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      if (decimals >= 0) ++decimals;
    } else if (c == '.' && decimals < 0) {
      decimals = 0;
    } else {
      return false;
    }
  }
  if (count == 0) return false;
  // 50123.25 arrives here as digits 5012325 with 2 decimals.
  out = ShortDecimalValue(digits, decimals < 0 ? 0 : decimals, negative);
  return true;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  if (i == s.size()) return true;
  rapidjson::MemoryStream in(s.data() + i, s.size() - i);
  NullOutput out;
  // Bounded by position, not by a zero byte, so an embedded NUL does not end the check early. A
  // sequence cut off at the end fails, because the stream then yields zeros, which are no
  // continuation bytes.
  while (in.Tell() < s.size() - i) {
    if (!rapidjson::UTF8<>::Validate(in, out)) return false;
  }
  return true;
}

std::string Quote(std::string_view s) {
  constexpr std::size_t kShown = 40;
  static constexpr char kHex[] = "0123456789abcdef";
  const bool utf8 = IsValidUtf8(s);
  std::string out = "\"";
  // The limit counts input bytes, so escapes can make the result longer than kShown.
  for (std::size_t i = 0; i < s.size() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80 && !utf8) {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      AppendJsonEscaped(out, static_cast<char>(c));
    }
  }
  if (s.size() > kShown) {
    // Never cut inside a character.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    // Removes the lead byte whose continuation bytes the loop above dropped. Text that is not
    // valid UTF-8 is unaffected, its high bytes being ASCII escapes by now.
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    out += "...";
  }
  out.push_back('"');
  return out;
}

std::string ShownNumber(std::string_view s) {
  constexpr std::size_t kShown = 40;
  return s.size() > kShown ? std::string(s.substr(0, kShown)) + "..." : std::string(s);
}

// Expects a number already in JSON form: it looks only for a point or exponent, so 1e3 is no
// integer literal although its value is whole.
bool IsIntegerLiteral(std::string_view number) {
  return number.find_first_of(".eE") == std::string_view::npos;
}

bool ToReal(std::string_view number, double& out, std::string& why) {
  if (ShortDecimal(number, out)) return true;
  const auto r = std::from_chars(number.data(), number.data() + number.size(), out);
  if (r.ec == std::errc() && r.ptr == number.data() + number.size()) return true;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value unset on both overflow and underflow;
    // strtod tells them apart and rounds an underflow correctly.
    const std::string copy(number);
    const double v = std::strtod(copy.c_str(), nullptr);
    // 1e-400 comes back as 0 and is kept; 1e400 comes back infinite and is refused.
    if (std::isfinite(v)) {
      out = v;
      return true;
    }
    why = "number too large for a real: " + ShownNumber(number);
    return false;
  }
  why = "not a number: " + ShownNumber(number);
  return false;
}

bool ToWhole(std::string_view number, std::int32_t& out, std::string& why) {
  if (!IsIntegerLiteral(number)) {
    why = "not a whole number: " + ShownNumber(number);
    return false;
  }
  const auto r = std::from_chars(number.data(), number.data() + number.size(), out);
  if (r.ec == std::errc() && r.ptr == number.data() + number.size()) return true;
  why = "whole number outside the signed 32-bit range: " + ShownNumber(number);
  return false;
}

bool ToDate(std::string_view text, codec::PackedDate& out, std::string& why) {
  out = {};
  // The length is tested first because IsoDate reads ten bytes unchecked. An empty text succeeds
  // with the cleared date.
  if (text.empty() || (text.size() == 10 && IsoDate(text.data(), out))) return true;
  out = {};
  const auto digits = [&](std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < from + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
  };
  // Only chooses the message: 2023-2-30 lacks the form, while 2023-02-30 has it but names no day.
  // The size test must come first, as it guards the indexing after it.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(0, 4) || !digits(5, 2) ||
      !digits(8, 2)) {
    why = "not a date of the form \"YYYY-MM-DD\": " + Quote(text);
  } else {
    why = "not a real date: " + Quote(text);
  }
  return false;
}

bool CheckText(std::string_view text, std::size_t max_bytes, std::string& why) {
  // One pass for both the control characters and whether any byte is
  // beyond ASCII (most texts are plain ASCII, which is valid UTF-8).
  bool control = false;
  // The OR of all bytes, which reaches 0x80 exactly when some byte is beyond ASCII.
  unsigned char high = 0;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    control |= b < 0x20 || b == 0x7f;
    high |= b;
  }
  if (control) {
    why = "text holds a control character: " + Quote(text);
    return false;
  }
  if (high >= 0x80 && !IsValidUtf8(text)) {
    why = "text is not valid UTF-8: " + Quote(text);
    return false;
  }
  if (text.size() > max_bytes) {
    why = "text too long: " + std::to_string(text.size()) + " bytes, at most " + std::to_string(max_bytes) +
          ": " + Quote(text);
    return false;
  }
  return true;
}

bool NumberAsText(std::string_view number, std::string& out, std::string& why) {
  if (IsIntegerLiteral(number)) {
    // Copied without passing through a double, so a long integer keeps every digit; only -0 is
    // changed, losing its sign.
    out = number == "-0" ? std::string("0") : std::string(number);
    return true;
  }
  double v = 0;
  if (!ToReal(number, v, why)) return false;
  out = host::RealText(v);
  return true;
}

}  // namespace dorva::scenario
