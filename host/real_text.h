// real_text.h: how a real is shown in the trace and every output: the
// shortest decimal text that reads back as the same double, in positional
// notation (no exponent), "0" for negative zero, "nan", "inf", "-inf" for
// values that are not finite. Pure, callable from any thread.
#ifndef DORVA_HOST_REAL_TEXT_H_
#define DORVA_HOST_REAL_TEXT_H_

#include <cstddef>
#include <string>

namespace dorva::host {

// Room for the longest text: 309 integer digits of DBL_MAX, or the 324
// decimals of the smallest subnormal, with sign and point.
inline constexpr std::size_t kMaxRealText = 352;

// Writes the text into `out` (at least kMaxRealText bytes); returns its length.
std::size_t FormatReal(double v, char* out);

std::string RealText(double v);

}  // namespace dorva::host

#endif  // DORVA_HOST_REAL_TEXT_H_
