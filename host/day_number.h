// day_number.h: dates as consecutive day counts (DayNumber) and back.
// DayNumber 1 is 1 January of year 0 of the proleptic Gregorian calendar,
// so every date a date field can hold (years 0 to 65535) counts positive,
// and 0 or less means no date. Pure functions, callable from any thread.
#ifndef DORVA_HOST_DAY_NUMBER_H_
#define DORVA_HOST_DAY_NUMBER_H_

#include <cstdint>

#include "dorva/field_codec.hpp"

namespace dorva::host {

using DayNumber = std::int32_t;

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

// Day count of a Gregorian date, 0000-01-01 counting 1. Valid for any
// year whose count fits 64 bits; month 1..12 and day 1..31 expected.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);

// Gregorian date of a day count; defined for every count of 32 bits and
// more (0 and below give dates before year 0).
CivilDate CivilFromDays(std::int64_t days);

bool IsRealDate(std::int64_t year, unsigned month, unsigned day);

// The DayNumber of a date field. Four zero bytes give 0; so does a field
// that holds no real date (month 0 or 13, day 0, 31 April, 29 February of
// a common year): such a field reads as no date.
DayNumber DayNumberFromDate(codec::PackedDate date);

// The date field for a DayNumber. 0 or less stores four zero bytes, and so
// does a day after 31 December 65535, which the field cannot hold.
codec::PackedDate DateFromDayNumber(DayNumber days);

}  // namespace dorva::host

#endif  // DORVA_HOST_DAY_NUMBER_H_
