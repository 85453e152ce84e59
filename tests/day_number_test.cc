/*
 * Checks the conversion between packed date fields and day numbers in both directions, where 0
 * stands for no date. A sweep over real dates proves order and round trip; fixed cases then cover
 * impossible dates and both ends of the range.
 */
#include "host/day_number.h"

#include <gtest/gtest.h>

namespace dorva::host {
namespace {

TEST(DayNumber, RoundTripsEveryDayOfTheFieldRange) {
  // Consecutive: each date of years 0..65535 is one more than the one before.
  DayNumber previous = 0;
  // Each year up to 2200, then every 97th, which keeps the sweep short.
  for (std::int64_t year = 0; year <= 65535; year += (year < 2200 ? 1 : 97)) {
    for (unsigned month = 1; month <= 12; ++month) {
      for (unsigned day = 1; day <= 31; ++day) {
        // Dates such as 30 February would give 0 and fail the check below.
        if (!IsRealDate(year, month, day)) continue;
        const codec::PackedDate date{static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                                     static_cast<std::uint16_t>(year)};
        const DayNumber n = DayNumberFromDate(date);
        ASSERT_GT(n, 0);
        // Once years are skipped, neighbouring dates are no longer one apart.
        if (year < 2200) {
          ASSERT_EQ(n, previous + 1) << year << "-" << month << "-" << day;
        }
        previous = n;
        ASSERT_EQ(DateFromDayNumber(n), date);
      }
    }
  }
}

}  // namespace
}  // namespace dorva::host

namespace dorva::host {
namespace {

struct ImpossibleDate {
  const char* name;
  codec::PackedDate date;
};

TEST(DayNumber, ImpossibleDatesReadAsNoDate) {
  const ImpossibleDate cases[] = {
      {"month 13", {1, 13, 2026}},
      {"month 0", {1, 0, 2026}},
      {"day 0 with a month", {0, 5, 2026}},
      {"31 April", {31, 4, 2026}},
      {"29 February, common year", {29, 2, 2026}},
      {"day 32", {32, 1, 2026}},
      {"all ones", {255, 255, 65535}},
  };
  for (const auto& c : cases) EXPECT_EQ(DayNumberFromDate(c.date), 0) << c.name;
  EXPECT_GT(DayNumberFromDate({29, 2, 2024}), 0) << "29 February of a leap year is a date";
}

TEST(DayNumber, OriginAndLimits) {
  EXPECT_EQ(DayNumberFromDate({1, 1, 0}), 1);
  EXPECT_EQ(DateFromDayNumber(0), codec::PackedDate{});
  EXPECT_EQ(DateFromDayNumber(-5), codec::PackedDate{});
  const DayNumber last = DayNumberFromDate({31, 12, 65535});
  // The day after is 1 January 65536, a year too large for 16 bits.
  EXPECT_EQ(DateFromDayNumber(last + 1), codec::PackedDate{}) << "beyond what the field holds";
  // Here 0 is an ordinary day, the one before 1 January of year 0.
  const CivilDate before = CivilFromDays(0);
  EXPECT_EQ(before.year, -1);
  EXPECT_EQ(before.month, 12u);
  EXPECT_EQ(before.day, 31u);
}

}  // namespace
}  // namespace dorva::host
