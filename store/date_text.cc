#include "store/date_text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "scenario/json_values.h"

namespace dorva::store {

std::string DateText(codec::PackedDate d) {
  if (d.IsEmpty()) return {};
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", static_cast<unsigned>(d.year),
                              static_cast<unsigned>(d.month), static_cast<unsigned>(d.day));
  return {buf, static_cast<std::size_t>(n)};
}

bool ParseDate(std::string_view text, codec::PackedDate& out) {
  std::string why;
  return !text.empty() && scenario::ToDate(text, out, why);
}

std::string NowUtc() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  tm utc{};
  ::gmtime_r(&ts.tv_sec, &utc);
  char buf[40];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(buf + n, sizeof buf - n, ".%03ldZ", ts.tv_nsec / 1000000);
  return buf;
}

}  // namespace dorva::store
