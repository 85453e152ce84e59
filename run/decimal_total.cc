#include "run/decimal_total.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "host/real_text.h"

namespace dorva::run {
namespace {

using Digits = std::vector<int>;  // base 10, least significant first

// Pieces of an amount's digits: 9 at most, so that a term's 64 bits hold
// the sum of billions of them.
constexpr std::size_t kPiece = 9;
constexpr std::int64_t kPieceScale = 1000000000;

// Amounts with up to this many decimals are read without their text.
constexpr int kFastDecimals = 9;
constexpr double kPowersOfTen[kFastDecimals + 1] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

std::uint64_t Magnitude(std::int64_t v) {
  return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

void AddAt(Digits& d, std::size_t at, std::uint64_t v) {
  for (std::size_t i = at; v != 0 || (i < d.size() && d[i] >= 10); ++i) {
    if (i >= d.size()) d.resize(i + 1, 0);
    const int sum = d[i] + static_cast<int>(v % 10);
    v /= 10;
    d[i] = sum % 10;
    v += static_cast<unsigned>(sum / 10);
  }
}

int Compare(const Digits& a, const Digits& b) {
  std::size_t na = a.size(), nb = b.size();
  while (na > 0 && a[na - 1] == 0) --na;
  while (nb > 0 && b[nb - 1] == 0) --nb;
  if (na != nb) return na < nb ? -1 : 1;
  for (std::size_t i = na; i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// a - b, with a >= b.
Digits Minus(const Digits& a, const Digits& b) {
  Digits r = a;
  int borrow = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    int v = r[i] - borrow - (i < b.size() ? b[i] : 0);
    borrow = v < 0;
    r[i] = v + (borrow ? 10 : 0);
  }
  return r;
}

}  // namespace

void DecimalTotal::AddTerm(int exponent, std::int64_t significand) {
  if (significand == 0) return;
  for (Term& t : terms_) {
    if (t.exponent == exponent) {
      t.significand += significand;
      return;
    }
  }
  terms_.push_back({exponent, significand});
}

void DecimalTotal::Put(double amount, bool negate) {
  if (!std::isfinite(amount)) {
    not_finite_ = true;
    return;
  }
  // A whole amount below 2^53 is its own text: most amounts take this road.
  constexpr double kExactWhole = 9007199254740992.0;
  if (std::fabs(amount) < kExactWhole && amount == std::trunc(amount)) {
    auto whole = static_cast<std::int64_t>(amount);
    if (negate) whole = -whole;
    AddTerm(0, whole % kPieceScale);
    AddTerm(static_cast<int>(kPiece), whole / kPieceScale);
    return;
  }
  // An amount with a few decimals: the one multiple of 10^-k that reads
  // back as the amount, for the fewest decimals k, is its shortest text.
  // Below 2^50 units of 10^-k the doubles are closer than half a unit, so
  // at most one multiple lies in the amount's rounding interval, and the
  // scaled amount is within a quarter of a unit of it.
  constexpr double kUnique = 1125899906842624.0;  // 2^50
  for (int k = 1; k <= kFastDecimals; ++k) {
    const double scaled = amount * kPowersOfTen[k];
    if (!(std::fabs(scaled) < kUnique)) break;
    const double units = std::nearbyint(scaled);
    if (units / kPowersOfTen[k] == amount) {
      auto whole = static_cast<std::int64_t>(units);
      if (negate) whole = -whole;
      AddTerm(-k, whole % kPieceScale);
      AddTerm(static_cast<int>(kPiece) - k, whole / kPieceScale);
      return;
    }
  }
  char text[host::kMaxRealText];
  PutText({text, host::FormatReal(amount, text)}, negate);
}

void DecimalTotal::Add(double amount, std::string_view text) {
  if (!std::isfinite(amount)) {
    not_finite_ = true;
    return;
  }
  PutText(text, false);
}

void DecimalTotal::PutText(std::string_view text, bool negate) {
  // The text's digits, without sign and point, and the decimals after the
  // point. A whole number at or above 2^53 shows every digit of its
  // integer value, so the digits may be many: they enter in pieces.
  bool negative = negate;
  std::size_t decimals = 0;
  char digits[host::kMaxRealText];
  std::size_t count = 0;
  bool after_point = false;
  for (std::size_t i = 0; i < text.size() && count < sizeof digits; ++i) {
    const char c = text[i];
    if (c == '-') {
      negative = !negative;
    } else if (c == '.') {
      after_point = true;
    } else {
      digits[count++] = c;
      decimals += after_point;
    }
  }
  int exponent = -static_cast<int>(decimals);
  for (std::size_t end = count; end > 0; exponent += static_cast<int>(kPiece)) {
    const std::size_t begin = end > kPiece ? end - kPiece : 0;
    std::int64_t piece = 0;
    for (std::size_t i = begin; i < end; ++i) piece = piece * 10 + (digits[i] - '0');
    AddTerm(exponent, negative ? -piece : piece);
    end = begin;
  }
}

void DecimalTotal::AddUnits(std::int64_t units, int decimals) {
  AddTerm(-decimals, units % kPieceScale);
  AddTerm(static_cast<int>(kPiece) - decimals, units / kPieceScale);
}

void DecimalTotal::Add(const DecimalTotal& other) {
  for (const Term& t : other.terms_) AddTerm(t.exponent, t.significand);
  not_finite_ = not_finite_ || other.not_finite_;
}

void DecimalTotal::Subtract(const DecimalTotal& other) {
  for (const Term& t : other.terms_) AddTerm(t.exponent, -t.significand);
  not_finite_ = not_finite_ || other.not_finite_;
}

std::string DecimalTotal::Text() const {
  if (not_finite_) return "nan";
  int low = 0;
  for (const Term& t : terms_)
    if (t.significand != 0) low = std::min(low, t.exponent);
  Digits plus, minus;
  for (const Term& t : terms_) {
    if (t.significand == 0) continue;
    AddAt(t.significand < 0 ? minus : plus, static_cast<std::size_t>(t.exponent - low),
          Magnitude(t.significand));
  }
  const int order = Compare(plus, minus);
  if (order == 0) return "0";
  Digits d = order > 0 ? Minus(plus, minus) : Minus(minus, plus);
  const auto point = static_cast<std::size_t>(-low);  // digits after the point
  while (d.size() <= point) d.push_back(0);           // a zero before the point
  std::size_t first = 0;                              // drop trailing zeros of the fraction
  while (first < point && d[first] == 0) ++first;
  std::size_t top = d.size();
  while (top > point + 1 && d[top - 1] == 0) --top;
  std::string out;
  if (order < 0) out.push_back('-');
  for (std::size_t i = top; i-- > point;) out.push_back(static_cast<char>('0' + d[i]));
  if (first < point) {
    out.push_back('.');
    for (std::size_t i = point; i-- > first;) out.push_back(static_cast<char>('0' + d[i]));
  }
  return out;
}

}  // namespace dorva::run
