// truncate.h: a real turned into a 32-bit whole number toward zero, safely
// for every value: beyond the 32-bit range it saturates at the limits, and
// NaN gives 0. Pure, callable from any thread.
#ifndef DORVA_HOST_TRUNCATE_H_
#define DORVA_HOST_TRUNCATE_H_

#include <cmath>
#include <cstdint>
#include <limits>

namespace dorva::host {

inline std::int32_t TruncateToWhole(double v) {
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  if (std::isnan(v)) return 0;
  if (v >= kMax) return std::numeric_limits<std::int32_t>::max();
  if (v <= kMin) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace dorva::host

#endif  // DORVA_HOST_TRUNCATE_H_
