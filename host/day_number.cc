#include "host/day_number.h"

namespace dorva::host {
namespace {

// The standard calendar types stop at year 32767, short of the 16-bit year
// of a date field, so the conversion is done here on 64-bit counts: the
// usual era-based algorithm (400-year eras of 146097 days, March-based
// years so that the leap day ends the year).
constexpr std::int64_t kDaysPerEra = 146097;
constexpr std::int64_t kMarchFirstOfYearZero = 61;  // DayNumber of 0000-03-01

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

constexpr std::uint16_t kLastYear = 65535;

// DayNumberFromDate (day_number.h) is inline: every step of a call reads
// its dates through it, several times. It counts as DaysFromCivil does, in
// 32-bit unsigned arithmetic: a date field's year is 16 bits, so the
// March-based year is taken one 400-year era up (it never goes below zero)
// and the era taken off again at the end. Only a February date asks whether
// the year is a leap year.

// Below this many days the fast path of CivilFromDays cannot overflow 32
// bits (the day count plus one era, and the era times 400).
constexpr std::int64_t kFastDaysLimit = 2000000000;

}  // namespace

std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  const std::int64_t y = month <= 2 ? year - 1 : year;
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;                                            // [0, 399]
  const std::int64_t mp = month > 2 ? month - 3 : month + 9;                         // [0, 11]
  const std::int64_t doy = (153 * mp + 2) / 5 + static_cast<std::int64_t>(day) - 1;  // [0, 365]
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;                    // [0, 146096]
  return era * kDaysPerEra + doe + kMarchFirstOfYearZero;
}

CivilDate CivilFromDays(std::int64_t days) {
  if (days > 0 && days <= kFastDaysLimit) {
    // Every day a date field or a trace can show: the same steps in 32-bit
    // unsigned arithmetic, one era up so that no count goes below zero.
    constexpr auto kEra = static_cast<std::uint32_t>(kDaysPerEra);
    constexpr auto kMarchFirst = static_cast<std::uint32_t>(kMarchFirstOfYearZero);
    const std::uint32_t z = static_cast<std::uint32_t>(days) - kMarchFirst + kEra;
    const std::uint32_t era = z / kEra;
    const std::uint32_t doe = z - era * kEra;
    const std::uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint32_t mp = (5 * doy + 2) / 153;
    const std::uint32_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::uint32_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = std::int64_t{yoe} + std::int64_t{era} * 400 + (month <= 2 ? 1 : 0) - 400;
    return {year, month, day};
  }
  const std::int64_t z = days - kMarchFirstOfYearZero;
  const std::int64_t era = FloorDiv(z, kDaysPerEra);
  const std::int64_t doe = z - era * kDaysPerEra;                                  // [0, 146096]
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
  const std::int64_t mp = (5 * doy + 2) / 153;                                     // [0, 11]
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

codec::PackedDate DateFromDayNumber(DayNumber days) {
  if (days <= 0) return {};
  const CivilDate c = CivilFromDays(days);
  if (c.year > kLastYear) return {};
  return {static_cast<std::uint8_t>(c.day), static_cast<std::uint8_t>(c.month),
          static_cast<std::uint16_t>(c.year)};
}

}  // namespace dorva::host
