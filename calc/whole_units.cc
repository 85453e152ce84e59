#include "calc/whole_units.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dorva::calc {
namespace {

constexpr int kSignificantDigits = 15;
// Beyond 2^52 every double is a whole number already.
constexpr double kAllWhole = 4503599627370496.0;
// Taking a value to 15 significant digits moves it by at most half a unit
// of its 15th digit, less than 5e-15 of the value; a value farther than
// this share of itself from a half cannot change sides of that half.
constexpr double kNearHalf = 1e-13;

double ToSignificantDigits(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*e", kSignificantDigits - 1, v);
  return std::strtod(text, nullptr);
}

}  // namespace

double RoundToWholeUnits(double v) {
  if (!std::isfinite(v)) return v;
  const double magnitude = std::fabs(v);
  if (magnitude >= kAllWhole) return v;
  const double distance_from_half = std::fabs(magnitude - std::floor(magnitude) - 0.5);
  if (distance_from_half > kNearHalf * (magnitude > 1 ? magnitude : 1)) return std::round(v);
  return std::round(ToSignificantDigits(v));
}

}  // namespace dorva::calc
