#include "host/real_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace dorva::host {

std::size_t FormatReal(double v, char* out) {
  if (std::isnan(v)) {
    std::memcpy(out, "nan", 3);
    return 3;
  }
  if (std::isinf(v)) {
    if (v < 0) {
      std::memcpy(out, "-inf", 4);
      return 4;
    }
    std::memcpy(out, "inf", 3);
    return 3;
  }
  if (v == 0) {
    out[0] = '0';
    return 1;
  }
  const auto r = std::to_chars(out, out + kMaxRealText, v, std::chars_format::fixed);
  return static_cast<std::size_t>(r.ptr - out);
}

std::string RealText(double v) {
  char buf[kMaxRealText];
  return {buf, FormatReal(v, buf)};
}

}  // namespace dorva::host
