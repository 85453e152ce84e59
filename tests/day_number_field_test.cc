// The inline conversion of a date field against the general civil-day
// count, over every value a date field can hold that matters: each year of
// the 16-bit field, each month byte up to 13 and day byte up to 32 (every
// real date and the impossible ones next to them), and the corners of the
// byte ranges.
#include <gtest/gtest.h>

#include "host/day_number.h"

namespace dorva::host {
namespace {

DayNumber Reference(codec::PackedDate d) {
  if (d.IsEmpty() || !IsRealDate(d.year, d.month, d.day)) return 0;
  return static_cast<DayNumber>(DaysFromCivil(d.year, d.month, d.day));
}

TEST(DayNumberField, EqualsTheCivilDayCountForEveryYearMonthAndDay) {
  std::int64_t real_dates = 0;
  for (std::uint32_t year = 0; year <= 65535; ++year) {
    for (std::uint32_t month = 0; month <= 13; ++month) {
      for (std::uint32_t day = 0; day <= 32; ++day) {
        const codec::PackedDate d{static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                                  static_cast<std::uint16_t>(year)};
        const DayNumber want = Reference(d);
        real_dates += want > 0;
        ASSERT_EQ(DayNumberFromDate(d), want) << year << "-" << month << "-" << day;
      }
    }
  }
  // Every day from 1 January of year 0 to 31 December 65535 was met once.
  EXPECT_EQ(real_dates, DaysFromCivil(65536, 1, 1) - DaysFromCivil(0, 1, 1));
}

TEST(DayNumberField, ByteCornersReadAsNoDate) {
  for (std::uint32_t month : {0u, 13u, 127u, 128u, 255u}) {
    for (std::uint32_t day : {0u, 1u, 31u, 32u, 255u}) {
      for (std::uint32_t year : {0u, 1u, 2024u, 65535u}) {
        const codec::PackedDate d{static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                                  static_cast<std::uint16_t>(year)};
        EXPECT_EQ(DayNumberFromDate(d), Reference(d));
        if (month == 0 || month > 12 || day == 0 || day > 31) {
          EXPECT_EQ(DayNumberFromDate(d), 0);
        }
      }
    }
  }
}

// Day counts back to dates: every count from 1 to past the last day a date
// field holds, then counts spread up to the 32-bit limit and beyond, each
// must give a real date whose count is the one given.
TEST(DayNumberField, EveryDayCountGivesTheDateOfThatCount) {
  const std::int64_t last = DaysFromCivil(65536, 12, 31);
  for (std::int64_t n = 1; n <= last; ++n) {
    const CivilDate c = CivilFromDays(n);
    ASSERT_TRUE(IsRealDate(c.year, c.month, c.day)) << n;
    ASSERT_EQ(DaysFromCivil(c.year, c.month, c.day), n);
  }
  for (std::int64_t n = last; n < (std::int64_t{1} << 33); n += 999983) {
    for (const std::int64_t m :
         {n, -n, std::int64_t{2000000000}, std::int64_t{2000000001}, std::int64_t{0}}) {
      const CivilDate c = CivilFromDays(m);
      ASSERT_TRUE(IsRealDate(c.year, c.month, c.day)) << m;
      ASSERT_EQ(DaysFromCivil(c.year, c.month, c.day), m);
    }
  }
}

}  // namespace
}  // namespace dorva::host
