// How a real is shown: FormatReal against the general shortest fixed form
// of std::to_chars, for whole numbers on both sides of 2^53, their
// neighbours, and pseudo-random doubles of every magnitude.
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

TEST(RealText, ZeroesAndValuesThatAreNotFinite) {
  EXPECT_EQ(RealText(0.0), "0");
  EXPECT_EQ(RealText(-0.0), "0");
  EXPECT_EQ(RealText(std::nan("")), "nan");
  EXPECT_EQ(RealText(INFINITY), "inf");
  EXPECT_EQ(RealText(-INFINITY), "-inf");
}

}  // namespace
}  // namespace dorva::host
