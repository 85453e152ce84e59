/*
 * Converts dates between packed fields and text: DateText and ParseDate serve real days, while the
 * fact pair also carries numbers that form no real date.
 */
#include "store/date_text.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "scenario/json_values.h"

namespace dorva::store {

std::string DateText(codec::PackedDate d) {
  if (d.IsEmpty()) return {};
  // The longest result, 65535-255-255, has 13 characters, so it fits with its NUL.
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", static_cast<unsigned>(d.year),
                              static_cast<unsigned>(d.month), static_cast<unsigned>(d.day));
  return {buf, static_cast<std::size_t>(n)};
}

bool ParseDate(std::string_view text, codec::PackedDate& out) {
  std::string why;
  return !text.empty() && scenario::ToDate(text, out, why);
}

std::string FactDateText(const unsigned char packed[4]) {
  const codec::PackedDate d = codec::LoadDate(packed);
  if (d.IsEmpty()) return {};
  char buf[24];
  const int n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", static_cast<unsigned>(d.year),
                              static_cast<unsigned>(d.month), static_cast<unsigned>(d.day));
  return {buf, static_cast<std::size_t>(n)};
}

bool ParseFactDate(std::string_view text, unsigned char packed[4]) {
  // Cleared first, so empty or refused text leaves four zero bytes.
  std::memset(packed, 0, 4);
  if (text.empty()) return true;
  unsigned parts[3] = {0, 0, 0};
  std::size_t part = 0, digits = 0;
  for (const char ch : text) {
    // A dash must follow a digit, and a sixth digit in a part is refused, which keeps the sum far
    // from overflow; "2024-1-5" passes.
    if (ch == '-' && part < 2 && digits > 0) {
      ++part;
      digits = 0;
    } else if (ch >= '0' && ch <= '9' && digits < 5) {
      parts[part] = parts[part] * 10 + static_cast<unsigned>(ch - '0');
      ++digits;
    } else {
      return false;
    }
  }
  // Values must fit the 16-bit year and the 8-bit month and day, or the casts below would wrap.
  if (part != 2 || digits == 0 || parts[0] > 65535 || parts[1] > 255 || parts[2] > 255) return false;
  codec::StoreDate(packed, {static_cast<std::uint8_t>(parts[2]), static_cast<std::uint8_t>(parts[1]),
                            static_cast<std::uint16_t>(parts[0])});
  return true;
}

std::string NowUtc() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  tm utc{};
  ::gmtime_r(&ts.tv_sec, &utc);
  char buf[40];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &utc);
  // Milliseconds are cut, not rounded, so 999999999 ns gives .999 and needs no carry.
  std::snprintf(buf + n, sizeof buf - n, ".%03ldZ", ts.tv_nsec / 1000000);
  return buf;
}

}  // namespace dorva::store
