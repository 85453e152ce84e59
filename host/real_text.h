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

// The text of a finite real that is not a whole number, as FormatReal gives
// it, found without the library's general search: the fewest decimals that
// read back as `v`, the nearest such decimal when several, by exact 128-bit
// integer arithmetic. Returns 0, writing nothing, where `v` is too small
// (under about 1e-5 the shortest may need more than 21 decimals), a
// subnormal, or the build has no 128-bit integers; FormatReal then takes the
// library's conversion. Declared here so that a test can hold it to that.
std::size_t FormatFraction(double v, char* out);

}  // namespace dorva::host

#endif  // DORVA_HOST_REAL_TEXT_H_
