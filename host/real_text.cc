#include "host/real_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/decimal_digits.h"

namespace dorva::host {

#if defined(__SIZEOF_INT128__)
namespace {

using U128 = unsigned __int128;

// The most decimals looked for: |v| * 10^k then stays under 2^60 and every
// product below under 2^128.
constexpr int kMaxDecimals = 21;

constexpr auto kPowersOfTen = [] {
  struct Table {
    std::uint64_t p[20];
  } t{};
  std::uint64_t p = 1;
  for (auto& e : t.p) {
    e = p;
    p *= 10;
  }
  return t;
}();

// The reals that read back as |v| = M * 2^-s, in units of 2^-(64 + u):
// the interval from `low` to `high` around `centre` = 4M (times
// 2^(62 - s) when s is under 62, so that u is never negative), closed
// when M is even (a tie reads back as the even neighbour). The decimals of
// k decimals inside it are m * 10^-k for m from MinM(k) to MaxM(k); every
// quotient by 2^(64 + u) is the high word shifted by u, every remainder
// test the low word and the high word's bits under u.
struct Neighbourhood {
  U128 low, high, centre;
  int u;
  bool closed;

  U128 Scaled(U128 x, int k) const {
    if (k < 20) return x * kPowersOfTen.p[k];
    return x * kPowersOfTen.p[19] * kPowersOfTen.p[k - 19];
  }
  std::uint64_t Floor(U128 x) const { return static_cast<std::uint64_t>(x >> 64) >> u; }
  bool Exact(U128 x) const {
    return static_cast<std::uint64_t>(x) == 0 &&
           (static_cast<std::uint64_t>(x >> 64) & ((std::uint64_t{1} << u) - 1)) == 0;
  }
  std::uint64_t MinM(int k) const {
    const U128 a = Scaled(low, k);
    return closed && Exact(a) ? Floor(a) : Floor(a) + 1;
  }
  std::uint64_t MaxM(int k) const {
    const U128 b = Scaled(high, k);
    return closed || !Exact(b) ? Floor(b) : Floor(b) - 1;
  }
  // MinM(k) <= MaxM(k), decided on the floors alone where they differ.
  bool HasDecimalWith(int k) const {
    const U128 a = Scaled(low, k), b = Scaled(high, k);
    const std::uint64_t fa = Floor(a), fb = Floor(b);
    if (fb > fa) return fb - fa > 1 || closed || !Exact(b);
    return closed && Exact(a);
  }
  // centre * 10^k / 2^(64 + u), to the nearest, half to even.
  std::uint64_t Nearest(int k) const {
    const U128 c = Scaled(centre, k);
    const std::uint64_t f = Floor(c);
    // The remainder against half the unit: the bit at u - 1 of the high
    // word (or the top of the low word when u is 0), then the bits below.
    const auto hi = static_cast<std::uint64_t>(c >> 64);
    const auto lo = static_cast<std::uint64_t>(c);
    const bool half_bit = u == 0 ? (lo >> 63) != 0 : ((hi >> (u - 1)) & 1) != 0;
    const bool rest_below =
        u == 0 ? (lo << 1) != 0 : (lo != 0 || (hi & ((std::uint64_t{1} << (u - 1)) - 1)) != 0);
    if (half_bit && (rest_below || (f & 1) != 0)) return f + 1;
    return f;
  }
};

}  // namespace

std::size_t FormatFraction(double v, char* out) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0 || biased == 0x7FF) return 0;  // subnormal, or not finite
  const std::uint64_t m2 = fraction | (std::uint64_t{1} << 52);
  const int s = 1075 - biased;  // |v| = m2 * 2^-s
  if (s <= 0 || s > 125) return 0;
  if (s <= 52 && (m2 & ((std::uint64_t{1} << s) - 1)) == 0) return 0;  // a whole number
  // 17 significant digits always read back: with |v| at least 10^e, where
  // e = floor(log10 2^(biased - 1023)) (the product below is that floor for
  // every exponent of a double), 16 - e decimals are enough.
  const int e = ((biased - 1023) * 78913) >> 18;
  const int most = 16 - e < kMaxDecimals ? 16 - e : kMaxDecimals;
  if (most < 1) return 0;
  Neighbourhood n;
  const int t = s + 2;  // 4M, 4M + 2 and 4M - 2 are in units of 2^-t
  const int up = t < 64 ? 64 - t : 0;
  n.u = t < 64 ? 0 : t - 64;
  const std::uint64_t four_m = m2 << 2;  // under 2^55
  n.centre = U128{four_m} << up;
  n.high = U128{four_m + 2} << up;
  // Below a power of two the doubles lie twice as close.
  n.low = U128{(fraction == 0 && biased > 1) ? four_m - 1 : four_m - 2} << up;
  n.closed = (m2 & 1) == 0;
  // The fewest decimals k: none never (a whole number reads back as
  // itself, not as v); having a decimal with k decimals holds for every
  // larger k. Amounts and the rates of loans mostly have one or two, the
  // rates of a period mostly all 17 digits: those are tried first.
  int k = 1;
  if (!n.HasDecimalWith(1)) {
    if (most < 2) return 0;
    int none = 1, some = 2;
    if (!n.HasDecimalWith(2)) {
      if (!n.HasDecimalWith(most)) return 0;
      none = 2;
      some = most;
      if (!n.HasDecimalWith(most - 1)) none = most - 1;
    }
    while (some - none > 1) {
      const int mid = (none + some) / 2;
      (n.HasDecimalWith(mid) ? some : none) = mid;
    }
    k = some;
  }
  // The one nearest to v among them, kept within the interval.
  std::uint64_t m = n.Nearest(k);
  if (const std::uint64_t lo = n.MinM(k); m < lo) m = lo;
  if (const std::uint64_t hi = n.MaxM(k); m > hi) m = hi;
  // The digits, last first, then placed: the whole part, the point and the
  // decimals, or "0." and the zeros before the first digit. The copies of a
  // fixed 24 bytes stay within the kMaxRealText bytes of `out`.
  char digits[48];
  const char* d = PutDigitsBefore(digits + 24, m);
  const auto count = static_cast<std::size_t>(digits + 24 - d);
  const auto decimals = static_cast<std::size_t>(k);
  char* p = out;
  if ((bits >> 63) != 0) *p++ = '-';
  if (count > decimals) {
    const std::size_t whole = count - decimals;
    std::memcpy(p, d, 24);
    p[whole] = '.';
    std::memcpy(p + whole + 1, d + whole, 24);
    return static_cast<std::size_t>(p - out) + count + 1;
  }
  p[0] = '0';
  p[1] = '.';
  std::memset(p + 2, '0', 24);
  std::memcpy(p + 2 + decimals - count, d, 24);
  return static_cast<std::size_t>(p - out) + decimals + 2;
}
#else
std::size_t FormatFraction(double, char*) { return 0; }
#endif

std::size_t FormatReal(double v, char* out) {
  auto put = [out](std::string_view text) { return text.copy(out, text.size()); };
  if (std::isnan(v)) return put("nan");
  if (std::isinf(v)) return put(v < 0 ? "-inf" : "inf");
  if (v == 0) return put("0");
  // A whole amount below 2^53 has no shorter decimal than its own digits
  // (every neighbouring double is another whole number), so its text is
  // the integer's: most amounts, dates and day counts take this road.
  constexpr double kExactWhole = 9007199254740992.0;  // 2^53
  if (std::fabs(v) < kExactWhole && v == std::trunc(v)) {
    const auto whole = static_cast<std::int64_t>(v);
    char digits[48];
    const char* d = PutDigitsBefore(digits + 24, static_cast<std::uint64_t>(whole < 0 ? -whole : whole));
    char* p = out;
    if (whole < 0) *p++ = '-';
    std::memcpy(p, d, 24);  // within kMaxRealText; the bytes past the digits are not the text
    return static_cast<std::size_t>(p - out) + static_cast<std::size_t>(digits + 24 - d);
  }
  if (const std::size_t n = FormatFraction(v, out)) return n;
  const auto r = std::to_chars(out, out + kMaxRealText, v, std::chars_format::fixed);
  return static_cast<std::size_t>(r.ptr - out);
}

std::string RealText(double v) {
  char buf[kMaxRealText];
  return {buf, FormatReal(v, buf)};
}

}  // namespace dorva::host
