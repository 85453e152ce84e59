// day_count.h: the day counts of the interest and the payroll period, each
// between two DayNumbers: the calendar count, the 30/360 count with its
// year of 360 days, the days of a period both ends included, and the
// February allowance of a period's end. Pure, callable from any thread.
//
//   host::CalendarDays(31 January 2026, 28 February 2026)   // 28
//   host::Days360(31 January 2026, 28 February 2026)        // 27: 30 x 1 + (28 - 31)
//   host::PeriodDays(1 June, 30 June)                        // 30
//   host::PaidDays(1 July, 31 July, 30)                      // 30: no more than the days paid
//   host::FebruaryAllowance({28, 2, 2026})                   // 2: February stretched to 30 days
#ifndef DORVA_HOST_DAY_COUNT_H_
#define DORVA_HOST_DAY_COUNT_H_

#include <cstdint>

#include "dorva/field_codec.hpp"
#include "host/day_number.h"
#include "host/truncate.h"

namespace dorva::host {

// The length of the year of each basis, in days.
inline constexpr double kCalendarYearDays = 365.25;
inline constexpr double kYear360Days = 360;

// Days from `from` to `to`: `to` minus `from`.
constexpr std::int64_t CalendarDays(std::int64_t from, std::int64_t to) { return to - from; }

// Days from `from` to `to` with every month of 30 days and every year of
// 360: the differences of year, month and day of the two dates, weighed
// 360, 30 and 1. The days of month enter as they are: a 31st stays 31 and
// the end of February stays 28 or 29. Any day count is taken, 0 and
// below included (as the dates before year 0 that they stand for).
std::int64_t Days360(std::int64_t from, std::int64_t to);

// Days of a period from `first` to `last`, both included.
constexpr std::int64_t PeriodDays(std::int64_t first, std::int64_t last) { return last - first + 1; }

// DiaPrd: the days of a period from `first` to `last`, both included, but
// when the days paid `paid` are fewer (compared as reals), `paid`
// truncated.
inline std::int32_t PaidDays(DayNumber first, DayNumber last, double paid) {
  auto days = static_cast<std::int32_t>(PeriodDays(first, last));
  if (paid < days) days = TruncateToWhole(paid);
  return days;
}

// The days that stretch a February period end to a month of 30: 30 minus
// the day when `end` falls in February on the 28th or later (2 for the
// 28th, 1 for the 29th), else 0; also 0 when `end` holds no real date.
// The second form takes the DayNumber of `end` from a caller that has
// converted it already.
inline std::int32_t FebruaryAllowance(codec::PackedDate end, DayNumber end_day) {
  constexpr unsigned kFebruary = 2;
  constexpr unsigned kFirstAllowanceDay = 28;
  constexpr std::int32_t kStretchedFebruary = 30;
  if (end_day > 0 && end.month == kFebruary && end.day >= kFirstAllowanceDay)
    return kStretchedFebruary - static_cast<std::int32_t>(end.day);
  return 0;
}
inline std::int32_t FebruaryAllowance(codec::PackedDate end) {
  return FebruaryAllowance(end, DayNumberFromDate(end));
}

}  // namespace dorva::host

#endif  // DORVA_HOST_DAY_COUNT_H_
