#include "calc/whole_units.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace dorva::calc {
namespace {

constexpr int kSignificantDigits = 15;
// Beyond 2^52 every double is a whole number already.
constexpr double kAllWhole = 4503599627370496.0;
// Below 2^31 a value truncates through 32 bits: on a 32-bit x86 target the
// conversion to 64 bits goes through the x87 unit and its control word,
// the one to 32 bits is a single SSE2 instruction.
constexpr double kInt32Whole = 2147483648.0;
// From 10^14 on, 15 significant digits hold no decimal: taking a value to
// them would make a half a whole number. There the double is rounded as it
// is (its spacing, 1/64 or more, is far above any decimal noise).
constexpr double kNoDecimalDigits = 1e14;
// Taking a value to 15 significant digits moves it by at most half a unit
// of its 15th digit, less than 5e-15 of the value; a value farther than
// this share of itself from a half cannot change sides of that half.
constexpr double kNearHalf = 1e-13;

// Through the standard library's own conversions, which round exactly and
// never depend on the C runtime or the locale: the same digits on every
// platform, where printf and strtod are the C library's own (glibc, msvcrt,
// mingw's stdio, ucrt).
double ToSignificantDigits(double v) {
  char text[32];
  const auto written =
      std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, kSignificantDigits - 1);
  double rounded = v;
  std::from_chars(text, written.ptr, rounded, std::chars_format::scientific);
  return rounded;
}

// |v|. mingw-w64's math.h makes fabs an x87 instruction in volatile
// assembly on 32-bit x86, a round trip of the value through memory that the
// compiler cannot drop; the builtin is the sign bit cleared in an SSE
// register, the same value.
double Magnitude(double v) { return __builtin_fabs(v); }

}  // namespace

// Below 2^52 the conversion to 64 (or 32) bits truncates exactly and the fraction
// left is exact; the value rounded from them is std::round's, the sign of a
// zero included (-0.3 gives -0), without a call.
double RoundToWholeUnits(double v) {
  if (!std::isfinite(v)) return v;
  const double magnitude = Magnitude(v);
  if (magnitude >= kAllWhole) return v;
  const double whole = magnitude < kInt32Whole ? static_cast<double>(static_cast<std::int32_t>(v))
                                               : static_cast<double>(static_cast<std::int64_t>(v));
  const double fraction = Magnitude(v - whole);
  if (magnitude < kNoDecimalDigits &&
      !(Magnitude(fraction - 0.5) > kNearHalf * (magnitude > 1 ? magnitude : 1)))
    return std::round(ToSignificantDigits(v));
  return std::copysign(fraction >= 0.5 ? whole + std::copysign(1.0, v) : whole, v);
}

}  // namespace dorva::calc
