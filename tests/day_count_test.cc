// The day counts between two dates, on the calendar and on 30/360, over the
// dates where the two part ways: month ends, 31sts, the end of February in
// common and leap years, year ends, a 29 February start, spans backwards;
// and the February allowance of a period's end.
#include "host/day_count.h"

#include <gtest/gtest.h>

namespace dorva::host {
namespace {

struct Ymd {
  int year;
  int month;
  int day;
};

codec::PackedDate Field(Ymd d) {
  return {static_cast<std::uint8_t>(d.day), static_cast<std::uint8_t>(d.month),
          static_cast<std::uint16_t>(d.year)};
}
DayNumber Day(Ymd d) { return DayNumberFromDate(Field(d)); }

struct SpanCase {
  Ymd from;
  Ymd to;
  std::int64_t calendar;
  std::int64_t days360;
};

TEST(DayCount, CalendarAnd360DaysBetweenTwoDates) {
  // clang-format off
  const SpanCase cases[] = {
      // from            to                calendar  30/360
      {{2026,  6,  1}, {2026,  6, 30},        29,     29},  // within a month
      {{2026,  6, 15}, {2026,  6, 15},         0,      0},  // the same day
      {{2026,  1, 20}, {2026,  1, 15},        -5,     -5},  // backwards
      {{2026,  1, 30}, {2026,  1, 31},         1,      1},  // to a 31st
      {{2026,  5, 31}, {2026,  6, 30},        30,     29},  // a 31st stays 31
      {{2026,  3, 31}, {2026,  4,  1},         1,      0},
      {{2026,  1, 31}, {2026,  2, 28},        28,     27},  // end of February, common year
      {{2024,  1, 31}, {2024,  2, 29},        29,     28},  // end of February, leap year
      {{2024,  1, 31}, {2024,  2, 28},        28,     27},
      {{2026,  2, 28}, {2026,  3, 31},        31,     33},  // the end of February stays 28
      {{2100,  2, 28}, {2100,  3,  1},         1,      3},  // 2100 is a common year
      {{2000,  2, 28}, {2000,  3,  1},         2,      3},  // 2000 is a leap year
      {{2025, 12, 15}, {2026,  1, 15},        31,     30},  // across a year end
      {{2025, 12, 31}, {2026,  1,  1},         1,      0},
      {{2025,  1,  1}, {2026,  1,  1},       365,    360},  // a common year
      {{2024,  1,  1}, {2025,  1,  1},       366,    360},  // a leap year
      {{2024,  2, 29}, {2024,  3, 29},        29,     30},  // from 29 February
      {{2024,  2, 29}, {2025,  2, 28},       365,    359},
      {{2024,  2, 29}, {2028,  2, 29},      1461,   1440},
  };
  // clang-format on
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.year << "-" << c.from.month << "-" << c.from.day << " to "
                                    << c.to.year << "-" << c.to.month << "-" << c.to.day);
    EXPECT_EQ(CalendarDays(Day(c.from), Day(c.to)), c.calendar);
    EXPECT_EQ(Days360(Day(c.from), Day(c.to)), c.days360);
    EXPECT_EQ(PeriodDays(Day(c.from), Day(c.to)), c.calendar + 1);
  }
}

TEST(DayCount, FebruaryAllowanceStretchesAFebruaryEndTo30Days) {
  // clang-format off
  const struct {
    codec::PackedDate end;
    std::int32_t allowance;
  } cases[] = {
      {Field({2026, 2, 28}), 2},  // common year
      {Field({2024, 2, 28}), 2},  // leap year, the 28th too
      {Field({2024, 2, 29}), 1},
      {Field({2026, 2, 27}), 0},
      {Field({2026, 4, 30}), 0},
      {Field({2026, 1, 31}), 0},
      {Field({2026, 2, 29}), 0},  // no real date
      {{},                   0},  // no date
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(FebruaryAllowance(c.end), c.allowance)
        << int{c.end.day} << "." << int{c.end.month} << "." << c.end.year;
  }
}

}  // namespace
}  // namespace dorva::host
