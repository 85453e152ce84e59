/*
 * Splits both day counts into calendar dates and sums their weighted differences in whole numbers.
 */
#include "host/day_count.h"

namespace dorva::host {
namespace {

constexpr std::int64_t kMonth360Days = 30;

}  // namespace

// Month and day are unsigned, so widening them first lets 28 - 31 give -3 instead of wrapping.
std::int64_t Days360(std::int64_t from, std::int64_t to) {
  const CivilDate a = CivilFromDays(from);
  const CivilDate b = CivilFromDays(to);
  return (b.year - a.year) * static_cast<std::int64_t>(kYear360Days) +
         (static_cast<std::int64_t>(b.month) - a.month) * kMonth360Days +
         (static_cast<std::int64_t>(b.day) - a.day);
}

}  // namespace dorva::host
