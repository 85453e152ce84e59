// How a real is shown: FormatReal against the general shortest fixed form
// of std::to_chars, for whole numbers on both sides of 2^53, their
// neighbours, and pseudo-random doubles of every magnitude; and its own
// search for the shortest fraction held to the same form wherever it
// answers (rates of 17 digits, cents, short decimals and their neighbours,
// the neighbours of powers of two and ten, where ties and the closer
// neighbour below a power of two decide), and answering for the reals a
// trace shows.
#include "host/real_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace dorva::host {
namespace {

std::string General(double v) {
  char buf[kMaxRealText];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return {buf, static_cast<std::size_t>(r.ptr - buf)};
}

void ExpectGeneral(double v) {
  if (!std::isfinite(v) || v == 0) return;
  ASSERT_EQ(RealText(v), General(v)) << std::bit_cast<std::uint64_t>(v);
}

TEST(RealText, WholeNumbersAndTheirNeighboursMatchTheShortestFixedForm) {
  for (std::int64_t i = -100000; i <= 100000; ++i) ExpectGeneral(static_cast<double>(i));
  for (int e = 0; e <= 70; ++e) {
    const double p = std::ldexp(1.0, e);
    for (const double v :
         {p, p - 1, p + 1, p * 10, -p, -(p - 1), std::nextafter(p, 0.0), std::nextafter(p, 1e300)}) {
      ExpectGeneral(v);
      ExpectGeneral(v + 0.5);
    }
  }
  for (double p = 1; p < 1e25; p *= 10) {
    ExpectGeneral(p);
    ExpectGeneral(std::nextafter(p, 0.0));
    ExpectGeneral(std::nextafter(p, 1e300));
  }
}

TEST(RealText, RandomDoublesOfEveryMagnitudeMatchTheShortestFixedForm) {
  std::uint64_t s = 0x243F6A8885A308D3ULL;
  for (int i = 0; i < 200000; ++i) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    ExpectGeneral(std::bit_cast<double>(s));
    // Amounts as the module computes them: cents, and whole units.
    const double amount = static_cast<double>(static_cast<std::int64_t>(s >> 20) % 100000000000) / 100;
    ExpectGeneral(amount);
    ExpectGeneral(std::round(amount));
  }
}

// Whether this build has the 128-bit search (32-bit Windows has not: there
// FormatFraction answers nothing and FormatReal takes the library's way).
#if defined(__SIZEOF_INT128__)
constexpr bool kFractionSearch = true;
#else
constexpr bool kFractionSearch = false;
#endif

// FormatFraction's text where it gives one; whether it gave one.
bool ExpectFractionGeneral(double v) {
  char buf[kMaxRealText];
  const std::size_t n = FormatFraction(v, buf);
  if (n != 0) {
    EXPECT_EQ(std::string(buf, n), General(v)) << std::bit_cast<std::uint64_t>(v);
  }
  return n != 0;
}

TEST(RealText, TheShortestFractionSearchMatchesTheShortestFixedForm) {
  std::uint64_t s = 0x9E3779B97F4A7C15ULL;
  const auto next = [&s] {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  };
  int answered = 0, asked = 0;
  const auto check = [&](double v) {
    ++asked;
    answered += ExpectFractionGeneral(v);
  };
  for (int i = 0; i < 300000 && !HasFailure(); ++i) {
    const std::uint64_t x = next();
    // Any bits with a binary exponent from -30 to 52, either sign.
    const std::uint64_t exponent = 1023 - 30 + x % 83;
    check(std::bit_cast<double>((x >> 12) | (exponent << 52) | (x << 63)));
    // Short decimals and their neighbours; rates as the interest steps make them.
    const std::uint64_t y = next();
    const double d =
        static_cast<double>(static_cast<std::int64_t>(y >> (20 + y % 30))) / std::pow(10.0, 1 + y % 12);
    for (const double w : {d, -d, std::nextafter(d, 1e300), std::nextafter(d, -1e300)}) check(w);
    check(static_cast<double>((y >> 7) % 10000) / 100 / (i % 2 ? 36000.0 : 36525.0) *
          static_cast<double>(1 + (y >> 50) % 400));
  }
  for (int e = -60; e < 52; ++e) {
    const double p = std::ldexp(1.0, e);
    for (const double v : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), p * 1.5}) check(v);
  }
  for (int e = -20; e < 16; ++e) {
    const double p = std::pow(10.0, e);
    for (const double v : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300)}) check(v);
  }
  if (kFractionSearch) {
    EXPECT_GT(answered, asked * 9 / 10) << "the search gives up too often";
  } else {
    EXPECT_EQ(answered, 0);
  }
}

TEST(RealText, TheShortestFractionSearchAnswersForTracedRealsAndLeavesTheRest) {
  // Rates, day counts of a year, amounts with cents: it gives their text.
  for (const double v : {0.019712525667351127, 0.026883333333333332, 0.02, 365.25, 0.045525, 18.21,
                         13789860.5, -0.5, 0.000123287671232877, 1234567.89})
    EXPECT_EQ(ExpectFractionGeneral(v), kFractionSearch) << v;
  // Whole numbers, values past its range, subnormals, zero: nothing.
  char buf[kMaxRealText];
  for (const double v : {1.0, -3.0, 1.2345678901234567e-9, 5e-324, 0.0, static_cast<double>(INFINITY)})
    EXPECT_EQ(FormatFraction(v, buf), 0u) << v;
}

TEST(RealText, ZeroesAndValuesThatAreNotFinite) {
  EXPECT_EQ(RealText(0.0), "0");
  EXPECT_EQ(RealText(-0.0), "0");
  EXPECT_EQ(RealText(std::nan("")), "nan");
  EXPECT_EQ(RealText(INFINITY), "inf");
  EXPECT_EQ(RealText(-INFINITY), "-inf");
}

}  // namespace
}  // namespace dorva::host
