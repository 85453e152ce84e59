#include "host/trace_line.h"

#include <charconv>
#include <cstring>

#include "host/day_number.h"
#include "host/real_text.h"
#include "host/text.h"
#include "host/truncate.h"

namespace dorva::host {

TraceLine& TraceLine::Append(std::string_view s) {
  const std::size_t room = kWidth - length_;
  const std::size_t n = s.size() < room ? s.size() : room;
  std::memcpy(chars_.data() + length_, s.data(), n);
  length_ += n;
  return *this;
}

TraceLine& TraceLine::Clipped(std::string_view s) { return Append(TrimTrailingSpaces(s)); }

TraceLine& TraceLine::Real(double v) {
  char buf[kMaxRealText];
  return Append({buf, FormatReal(v, buf)});
}

TraceLine& TraceLine::Whole(std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return Append({buf, static_cast<std::size_t>(r.ptr - buf)});
}

TraceLine& TraceLine::Date(std::int64_t day_number) {
  if (day_number <= 0) return *this;
  const CivilDate c = CivilFromDays(day_number);
  char buf[32];
  char* p = buf;
  *p++ = static_cast<char>('0' + c.day / 10);
  *p++ = static_cast<char>('0' + c.day % 10);
  *p++ = '.';
  *p++ = static_cast<char>('0' + c.month / 10);
  *p++ = static_cast<char>('0' + c.month % 10);
  *p++ = '.';
  char year[24];
  const auto r = std::to_chars(year, year + sizeof year, c.year);
  const auto digits = static_cast<std::size_t>(r.ptr - year);
  for (std::size_t i = digits; i < 4; ++i) *p++ = '0';
  std::memcpy(p, year, digits);
  p += digits;
  return Append({buf, static_cast<std::size_t>(p - buf)});
}

TraceLine& TraceLine::Date(double day_number) { return Date(std::int64_t{TruncateToWhole(day_number)}); }

}  // namespace dorva::host
