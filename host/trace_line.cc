/*
 * Builds a trace line in a fixed buffer: each piece is written at length_, which then moves on by
 * the characters written, and *this is returned so that calls chain. Only Append cuts; numbers and
 * dates reach it through a local buffer when the room left might not hold them.
 */
#include "host/trace_line.h"

#include <charconv>
#include <cstring>

#include "host/day_number.h"
#include "host/decimal_digits.h"
#include "host/real_text.h"
#include "host/text.h"
#include "host/truncate.h"

namespace dorva::host {

TraceLine& TraceLine::Append(std::string_view s) {
  // length_ never passes kWidth, so this unsigned difference cannot wrap; with 1495 of 1500 used,
  // nine characters are cut to five.
  const std::size_t room = kWidth - length_;
  const std::size_t n = s.size() < room ? s.size() : room;
  std::memcpy(chars_.data() + length_, s.data(), n);
  length_ += n;
  return *this;
}

TraceLine& TraceLine::Clipped(std::string_view s) { return Append(TrimTrailingSpaces(s)); }

// Each piece is written straight into the line where the room left holds
// its longest text, and through a buffer of its own, cut, where it does not.

TraceLine& TraceLine::Real(double v) {
  if (kWidth - length_ >= kMaxRealText) {
    length_ += FormatReal(v, chars_.data() + length_);
    return *this;
  }
  char buf[kMaxRealText];
  return Append({buf, FormatReal(v, buf)});
}

TraceLine& TraceLine::Whole(std::int64_t v) {
  constexpr std::size_t kMaxWhole = 20;  // "-9223372036854775808"
  if (kWidth - length_ >= kMaxWhole) {
    char* at = chars_.data() + length_;
    length_ += static_cast<std::size_t>(std::to_chars(at, at + kMaxWhole, v).ptr - at);
    return *this;
  }
  char buf[kMaxWhole];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return Append({buf, static_cast<std::size_t>(r.ptr - buf)});
}

namespace {

// dd.mm.yyyy into p (at least 32 bytes); returns its length.
std::size_t PutDate(char* p, const CivilDate& c) {
  PutTwoDigits(p, c.day);
  p[2] = '.';
  PutTwoDigits(p + 3, c.month);
  p[5] = '.';
  if (c.year >= 0 && c.year <= 9999) {
    const auto y = static_cast<unsigned>(c.year);
    PutTwoDigits(p + 6, y / 100);
    PutTwoDigits(p + 8, y % 100);
    return 10;
  }
  // From year 10000 on the date grows: 12345 gives 11 characters. Six bytes before at most 24 of
  // year stay within the caller's 32.
  char year[24];
  const auto r = std::to_chars(year, year + sizeof year, c.year);
  const auto digits = static_cast<std::size_t>(r.ptr - year);
  char* q = p + 6;
  for (std::size_t i = digits; i < 4; ++i) *q++ = '0';
  std::memcpy(q, year, digits);
  return static_cast<std::size_t>(q + digits - p);
}

}  // namespace

TraceLine& TraceLine::Date(std::int64_t day_number) {
  if (day_number <= 0) return *this;
  const CivilDate c = CivilFromDays(day_number);
  // With 20 left, a ten-character date takes the buffer path and still arrives whole.
  if (kWidth - length_ >= 32) {
    length_ += PutDate(chars_.data() + length_, c);
    return *this;
  }
  char buf[32];
  return Append({buf, PutDate(buf, c)});
}

TraceLine& TraceLine::Date(double day_number) { return Date(std::int64_t{TruncateToWhole(day_number)}); }

}  // namespace dorva::host
