#include "host/real_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace dorva::host {

std::size_t FormatReal(double v, char* out) {
  auto put = [out](std::string_view text) { return text.copy(out, text.size()); };
  if (std::isnan(v)) return put("nan");
  if (std::isinf(v)) return put(v < 0 ? "-inf" : "inf");
  if (v == 0) return put("0");
  // A whole amount below 2^53 has no shorter decimal than its own digits
  // (every neighbouring double is another whole number), so its text is
  // the integer's: most amounts, dates and day counts take this road.
  constexpr double kExactWhole = 9007199254740992.0;  // 2^53
  if (std::fabs(v) < kExactWhole && v == std::trunc(v)) {
    const auto r = std::to_chars(out, out + kMaxRealText, static_cast<std::int64_t>(v));
    return static_cast<std::size_t>(r.ptr - out);
  }
  const auto r = std::to_chars(out, out + kMaxRealText, v, std::chars_format::fixed);
  return static_cast<std::size_t>(r.ptr - out);
}

std::string RealText(double v) {
  char buf[kMaxRealText];
  return {buf, FormatReal(v, buf)};
}

}  // namespace dorva::host
