// day_number.h: dates as consecutive day counts (DayNumber) and back, and
// the calendar's month lengths and leap years. DayNumber 1 is 1 January of
// year 0 of the proleptic Gregorian calendar, so every date a date field
// can hold (years 0 to 65535) counts positive, and 0 or less means no date.
// Pure functions, callable from any thread.
#ifndef DORVA_HOST_DAY_NUMBER_H_
#define DORVA_HOST_DAY_NUMBER_H_

#include <array>
#include <cstdint>

#include "dorva/field_codec.hpp"

namespace dorva::host {

using DayNumber = std::int32_t;

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

// Every fourth year, but not every hundredth, though every four hundredth.
constexpr bool IsLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

namespace detail {
// At namespace scope, so that no call builds the tables on its stack.
inline constexpr std::array<std::uint8_t, 12> kDaysInMonth = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// (153 x (month - 3, or + 9 for January and February) + 2) / 5, by month.
inline constexpr std::array<std::uint16_t, 13> kDaysBeforeInMarchYear = {0,   306, 337, 0,   31,  61, 92,
                                                                         122, 153, 184, 214, 245, 275};
}  // namespace detail

// Days of `month` (1..12) in `year`.
constexpr unsigned DaysInMonth(std::int64_t year, unsigned month) {
  return month == 2 && IsLeapYear(year) ? 29 : detail::kDaysInMonth[month - 1];
}

// Whether year, month and day name a day of the calendar.
constexpr bool IsRealDate(std::int64_t year, unsigned month, unsigned day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// Day count of a Gregorian date, 0000-01-01 counting 1. Valid for any year
// whose count fits 64 bits; a real date expected. The plain form of the
// count, which DayNumberFromDate is tested against.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);

// Gregorian date of a day count; defined for every count of 32 bits and
// more (0 and below give dates before year 0).
CivilDate CivilFromDays(std::int64_t days);

// The DayNumber of a date field: DaysFromCivil of its date. Four zero bytes
// give 0; so does a field that holds no real date (month 0 or 13, day 0,
// 31 April, 29 February of a common year): such a field reads as no date.
inline DayNumber DayNumberFromDate(codec::PackedDate date);

// The date field for a DayNumber. 0 or less stores four zero bytes, and so
// does a day after 31 December 65535, which the field cannot hold.
codec::PackedDate DateFromDayNumber(DayNumber days);

// ---- Implementation ---------------------------------------------------------

// The count of DaysFromCivil in 32-bit unsigned arithmetic, the year one
// 400-year era up (day_number.cc says why). The era and the year of the
// era are not split: 400 eras of 146097 days are the leap rules applied to
// the whole March-based year, and the days before each month of that year
// come from a table.
inline DayNumber DayNumberFromDate(codec::PackedDate date) {
  constexpr std::uint32_t kDaysPerEra = 146097;
  constexpr std::uint32_t kMarchFirstOfYearZero = 61;
  const std::uint32_t y = date.year;
  const std::uint32_t m = date.month;
  const std::uint32_t d = date.day;
  if (m - 1 >= 12 || d == 0 || d > DaysInMonth(y, m)) return 0;
  const std::uint32_t shifted = y + 400 - (m <= 2 ? 1 : 0);
  const std::uint32_t days =
      shifted * 365 + shifted / 4 - shifted / 100 + shifted / 400 + detail::kDaysBeforeInMarchYear[m] + d - 1;
  return static_cast<DayNumber>(days + kMarchFirstOfYearZero - kDaysPerEra);
}

}  // namespace dorva::host

#endif  // DORVA_HOST_DAY_NUMBER_H_
