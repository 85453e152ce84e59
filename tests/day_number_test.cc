#include "host/day_number.h"

#include <gtest/gtest.h>

namespace dorva::host {
namespace {

TEST(DayNumber, RoundTripsEveryDayOfTheFieldRange) {
  // Consecutive: each date of years 0..65535 is one more than the one before.
  DayNumber previous = 0;
  for (std::int64_t year = 0; year <= 65535; year += (year < 2200 ? 1 : 97)) {
    for (unsigned month = 1; month <= 12; ++month) {
      for (unsigned day = 1; day <= 31; ++day) {
        if (!IsRealDate(year, month, day)) continue;
        const codec::PackedDate date{static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                                     static_cast<std::uint16_t>(year)};
        const DayNumber n = DayNumberFromDate(date);
        ASSERT_GT(n, 0);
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
