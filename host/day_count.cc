#include "host/day_count.h"

namespace dorva::host {
namespace {

constexpr std::int64_t kMonth360Days = 30;
constexpr unsigned kFebruary = 2;
constexpr unsigned kFirstAllowanceDay = 28;
constexpr std::int32_t kStretchedFebruary = 30;

}  // namespace

std::int64_t Days360(std::int64_t from, std::int64_t to) {
  const CivilDate a = CivilFromDays(from);
  const CivilDate b = CivilFromDays(to);
  return (b.year - a.year) * static_cast<std::int64_t>(kYear360Days) +
         (static_cast<std::int64_t>(b.month) - a.month) * kMonth360Days +
         (static_cast<std::int64_t>(b.day) - a.day);
}

std::int32_t FebruaryAllowance(codec::PackedDate end) {
  if (DayNumberFromDate(end) > 0 && end.month == kFebruary && end.day >= kFirstAllowanceDay)
    return kStretchedFebruary - static_cast<std::int32_t>(end.day);
  return 0;
}

}  // namespace dorva::host
