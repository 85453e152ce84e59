// The display rule of an amount: rounding half away from zero on the exact
// decimal text, grouping, the fast count of units held to the text's rule.
#include "run/money_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "host/real_text.h"

namespace dorva::run {
namespace {

TEST(MoneyText, RoundsTheExactTextAndGroupsThousands) {
  struct Case {
    const char* exact;
    int decimals;
    const char* shown;
  };
  const Case cases[] = {
      {"7.348319999999999", 2, "7.35"},
      {"7.345", 2, "7.35"},  // the text's half, although the double lies below it
      {"-7.345", 2, "-7.35"},
      {"7.344999", 2, "7.34"},
      {"661754.2415919999999995", 2, "661,754.24"},
      {"882637444986.9891971319911229583901", 2, "882,637,444,986.99"},
      {"999999.995", 2, "1,000,000.00"},
      {"400000", 2, "400,000.00"},
      {"-1234567", 0, "-1,234,567"},
      {"-0.004", 2, "0.00"},  // nothing left: no sign
      {"0.5", 0, "1"},
      {"12.5", 3, "12.500"},
      {"100", 2, "100.00"},
      {"0", 2, "0.00"},
      {"nan", 2, "nan"},
      {"-inf", 2, "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MoneyText(c.exact, c.decimals), c.shown) << c.exact << " at " << c.decimals;
  }
  EXPECT_EQ(RoundedDecimal("-1234.565", 2), "-1234.57");
  EXPECT_EQ(MoneyText(7.348319999999999, 2), "7.35");
  EXPECT_EQ(MoneyText(1e300, 2).size(), 301 + 100 + 3);  // every digit, grouped
}

// The count of units found without text rounds as the text does, for
// amounts of every size and number of decimals.
TEST(MoneyText, UnitsAgreeWithTheText) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::int64_t> whole(-100000000000, 100000000000);
  std::uniform_int_distribution<int> places(0, 6);
  int counted = 0;
  for (int i = 0; i < 20000; ++i) {
    double amount = static_cast<double>(whole(random));
    for (int p = places(random); p > 0; --p) amount /= 10;
    if (i % 7 == 0) amount = amount * 1.1;  // a few with binary noise
    for (const int decimals : {0, 2, 3}) {
      std::int64_t units = 0;
      const std::string by_text = MoneyText(host::RealText(amount), decimals);
      if (RoundedUnits(amount, decimals, units)) {
        ++counted;
        EXPECT_EQ(UnitsText(units, decimals), by_text) << host::RealText(amount);
      }
      EXPECT_EQ(MoneyText(amount, decimals), by_text) << host::RealText(amount);
    }
  }
  EXPECT_GT(counted, 40000);  // most take the road without text
}

}  // namespace
}  // namespace dorva::run
