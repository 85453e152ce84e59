// Text rules of switches and codes, real and trace rendering, number
// reading of variables, rounding and truncation.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "calc/whole_units.h"
#include "host/concept_code.h"
#include "host/day_number.h"
#include "host/payroll_services.h"
#include "host/real_text.h"
#include "host/text.h"
#include "host/trace_line.h"
#include "host/truncate.h"

namespace dorva::host {
namespace {

// Spaces count in front but not behind: "S   " is a yes, " S" is not, and a longer word such as
// "SI" does not pass on its first letter.
TEST(Text, SwitchTestUpperCasesAndIgnoresOnlyTrailingSpaces) {
  struct Case {
    const char* value;
    bool is_s;
  } cases[] = {{"S", true},   {"s", true}, {"S   ", true}, {" S", false},
               {"SI", false}, {"", false}, {"N", false}};
  for (const auto& c : cases) EXPECT_EQ(SwitchIs(c.value, "S"), c.is_s) << '"' << c.value << '"';
}

// Codes share the trailing-space rule of the switches but not their upper-casing, so "a" and "A"
// are two codes. An empty text counts as blank, just as one made of spaces does.
TEST(Text, CodeComparisonIsCaseSensitive) {
  EXPECT_TRUE(EqualsIgnoringTrailingSpaces("A ", "A"));
  EXPECT_FALSE(EqualsIgnoringTrailingSpaces("a", "A"));
  EXPECT_FALSE(EqualsIgnoringTrailingSpaces(" A", "A"));
  EXPECT_TRUE(IsBlank("   "));
  EXPECT_TRUE(IsBlank(""));
  EXPECT_FALSE(IsBlank(" x"));
}

// A shorter code is not padded: "K1" stays two characters long.
TEST(Text, ConceptCodeKeepsFourCharacters) {
  EXPECT_EQ(ConceptCode("K0012").view(), "K001");
  EXPECT_EQ(ConceptCode("K1").view(), "K1");
  EXPECT_STREQ(ConceptCode("ABCDEFG").c_str(), "ABCD");
}

struct RealCase {
  double value;
  const char* text;
};

TEST(RealText, ShortestRoundTripInPositionalNotation) {
  const RealCase cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {12, "12"},
      {-23, "-23"},
      {4.8, "4.8"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1000000000000000000000"},
      {1.5e-7, "0.00000015"},
      {365.25, "365.25"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(RealText(c.value), c.text);
  // The largest double is about 1.8e308, a whole number of 309 digits, written without a point.
  EXPECT_EQ(RealText(std::numeric_limits<double>::max()).size(), 309u);
  // The smallest double has over 300 zeros after the point; reading it back shows that the text
  // was not cut short.
  const std::string tiny = RealText(-std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(tiny.substr(0, 3), "-0.");
  EXPECT_EQ(std::strtod(tiny.c_str(), nullptr), -std::numeric_limits<double>::denorm_min());
}

// Text keeps trailing spaces ("E01  ") and Clipped drops them, which is why "L-1" runs straight
// into "0.02". A date given as a real loses its fraction, here 0.9 of a day, and a day number of
// zero or below shows as nothing, leaving the last two bars side by side.
TEST(TraceLine, RendersEachPieceKind) {
  TraceLine line;
  line.Literal(" A ")
      .Text("E01  ")
      .Clipped("L-1  ")
      .Real(0.02)
      .Literal("|")
      .Whole(-2)
      .Literal("|")
      .Date(static_cast<std::int64_t>(DaysFromCivil(2026, 6, 5)))
      .Literal("|")
      .Date(static_cast<double>(DaysFromCivil(1, 2, 3)) + 0.9)
      .Literal("|")
      .Date(std::int64_t{0})
      .Literal("|")
      .Date(-3.0);
  EXPECT_EQ(line.view(), " A E01  L-10.02|-2|05.06.2026|03.02.0001||");
}

TEST(TraceLine, LongLinesAreCutAt1500Characters) {
  TraceLine line;
  const std::string chunk(700, 'x');
  // Three chunks make 2100 characters: the third is cut after its first 100, and the number that
  // follows adds nothing.
  line.Literal(chunk).Literal(chunk).Literal(chunk).Real(1.5);
  EXPECT_EQ(line.view().size(), 1500u);
  EXPECT_EQ(line.view(), std::string(1500, 'x'));
}

// A piece written where the line has room for its longest text goes straight
// into the line, elsewhere through a buffer of its own and is cut: at every
// fill of the line from 1100 characters to full, each piece shows the same
// text, cut where the line ends.
TEST(TraceLine, EveryPieceNearTheEndIsTheSameTextCut) {
  // Builds the expected date without TraceLine, with the year padded to four digits but never
  // shortened: 987 gives 0987, and 123456 keeps its six.
  const auto date_text = [](std::int64_t day_number) {
    const CivilDate c = CivilFromDays(day_number);
    std::string year = std::to_string(c.year);
    if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
    char dm[8];
    std::snprintf(dm, sizeof dm, "%02u.%02u.", c.day, c.month);
    return std::string(dm) + year;
  };
  // Pairs a text with the call that should write it. The lambdas capture nothing, so they convert
  // to plain function pointers and can be run on a new line for every fill.
  struct Piece {
    std::string text;
    void (*add)(TraceLine&);
  };
  // The first piece is the longest: "-0.", 299 zeros and a 1 make 303 characters. On a line of
  // 1500 it fits up to a fill of 1197 and is cut from 1198 on, so a loop starting at 1100 sees
  // both sides.
  const Piece pieces[] = {
      {RealText(-1e-300), [](TraceLine& l) { l.Real(-1e-300); }},
      {"0.019712525667351127", [](TraceLine& l) { l.Real(0.019712525667351127); }},
      {"-9223372036854775808", [](TraceLine& l) { l.Whole(std::numeric_limits<std::int64_t>::min()); }},
      {date_text(DaysFromCivil(2026, 6, 30)),
       [](TraceLine& l) { l.Date(std::int64_t{DaysFromCivil(2026, 6, 30)}); }},
      {date_text(DaysFromCivil(987, 1, 2)),
       [](TraceLine& l) { l.Date(std::int64_t{DaysFromCivil(987, 1, 2)}); }},
      {date_text(DaysFromCivil(123456, 12, 31)),
       [](TraceLine& l) { l.Date(std::int64_t{DaysFromCivil(123456, 12, 31)}); }},
  };
  // Pins the helper to written-out dates, so that it cannot be wrong in the same way as the code
  // under test. The indexes depend on the order of the table above.
  ASSERT_EQ(pieces[3].text, "30.06.2026");
  ASSERT_EQ(pieces[4].text, "02.01.0987");
  ASSERT_EQ(pieces[5].text, "31.12.123456");
  for (const Piece& piece : pieces) {
    for (std::size_t fill = 1100; fill <= TraceLine::kWidth; ++fill) {
      TraceLine line;
      const std::string before(fill, 'a');
      line.Literal(before);
      piece.add(line);
      const std::string expected = (before + piece.text).substr(0, TraceLine::kWidth);
      ASSERT_EQ(line.view(), expected) << piece.text << " after " << fill;
    }
  }
}

struct NumberCase {
  const char* text;
  int expected;
};

// The number is cut toward zero, then its low eight bits are kept: "1e3" is 1000 = 3 x 256 + 232,
// and "-1.9" becomes -1, then 255. Spaces around the number are allowed, but a tab, an inner
// space, a hexadecimal prefix or an unfinished exponent makes the whole text 0. So does a value
// outside 64 bits, such as 1e19.
TEST(ReadAsNumber, DecimalTextTruncatedIntoAByte) {
  const NumberCase cases[] = {
      {"0", 0},      {"1", 1},
      {"256", 0},    {"-1", 255},
      {"1.9", 1},    {" 2 ", 2},
      {"abc", 0},    {"", 0},
      {"1e3", 232},  {"+7", 7},
      {"-1.9", 255}, {"1.", 1},
      {".5", 0},     {"1 2", 0},
      {"0x10", 0},   {"\t1", 0},
      {"1e", 0},     {"1e400", 0},
      {"1e19", 0},   {"-9.3e18", 0},
      {"257.99", 1}, {"1099511627777", 1},
      {"nan", 0},    {"inf", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAsNumber(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(ReadAsNumber("1" + std::string(400, '0')), 0) << "beyond 64 bits";
}

struct RoundCase {
  const char* name;
  double value;
  double expected;
};

// The value is judged by its decimal reading, not its exact binary one: 440 x 0.0125 is 5.5 on
// paper, and has to give 6 even if the product lands a hair below. 5.4999999 is below a half in
// decimal as well and gives 5.
TEST(WholeUnits, RoundsTheDecimalValueHalfAwayFromZero) {
  const RoundCase cases[] = {
      {"half up", 10.5, 11},
      {"below half", 10.4, 10},
      {"negative half away from zero", -2.5, -3},
      {"product whose decimal value is a half", 440 * (30.0 / 100 / 360 * 15), 6},
      {"just under a half in decimal too", 5.4999999, 5},
      {"above half", 9.17, 9},
      {"large whole", 4503599627370497.0, 4503599627370497.0},
      {"negative below half", -0.4, 0},
      {"zero", 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(calc::RoundToWholeUnits(c.value), c.expected) << c.name;
  // NaN is unequal to itself, so it cannot stand in the table above.
  EXPECT_TRUE(std::isnan(calc::RoundToWholeUnits(std::nan(""))));
  EXPECT_EQ(calc::RoundToWholeUnits(-std::numeric_limits<double>::infinity()),
            -std::numeric_limits<double>::infinity());
}

// At a half and at the doubles on either side of it, where the decimal
// step decides; the Windows build runs the same table.
TEST(WholeUnits, AtAndNextToAHalf) {
  // Doubles near 2.5 lie so close together that this neighbour reads as 2.5 in 15 digits and goes
  // up. Near 1e14 they are 1/64 apart, so the neighbour below big_half ends in .484375, a real
  // difference, and goes down.
  const double below_2_5 = std::nextafter(2.5, 0.0);
  const double big_half = 100000000000000.5;  // 1e14 + 0.5, exact
  const RoundCase cases[] = {
      {"0.5", 0.5, 1},
      {"-0.5", -0.5, -1},
      {"1.5", 1.5, 2},
      {"2.5 away from zero, not to even", 2.5, 3},
      {"-2.5", -2.5, -3},
      {"the double below 2.5 is 2.5 to 15 digits", below_2_5, 3},
      {"the double above 2.5", std::nextafter(2.5, 3.0), 3},
      {"below a half in its 14th decimal", 2.49999999999999, 2},
      {"the largest double below 0.5", std::nextafter(0.5, 0.0), 1},
      {"a half with 14 integer digits", 99999999999999.5, 100000000000000},
      {"a half with 15 integer digits", big_half, 100000000000001},
      {"the double below it", std::nextafter(big_half, 0.0), 100000000000000},
      {"the double above it", std::nextafter(big_half, 2e14), 100000000000001},
      {"a half below 2^31", 2147483647.5, 2147483648},
      {"a half above 2^31", 2147483648.5, 2147483649},
      {"a half below 2^52", 4503599627370495.5, 4503599627370496},
      {"an amount's half", 7885.5, 7886},
      {"below an amount's half", 7885.499, 7885},
  };
  for (const auto& c : cases) EXPECT_EQ(calc::RoundToWholeUnits(c.value), c.expected) << c.name;
}

// Away from a half the rounding is std::round's, bit for bit, the sign of
// a zero included (-0.3 gives -0, which a trace shows).
TEST(WholeUnits, AwayFromAHalfAsStdRoundBitForBit) {
  // EXPECT_EQ holds -0.0 and 0.0 equal, so the sign has to be asked for by itself.
  EXPECT_TRUE(std::signbit(calc::RoundToWholeUnits(-0.3)));
  EXPECT_TRUE(std::signbit(calc::RoundToWholeUnits(-0.0)));
  EXPECT_FALSE(std::signbit(calc::RoundToWholeUnits(0.3)));
  // A fixed start makes every run test the same values. It must not be zero, since the shifts and
  // exclusive-ors below would then give zero for ever.
  std::uint64_t state = 88172645463325252ULL;
  int compared = 0;
  for (int i = 0; i < 300000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
    const double magnitude = std::pow(10.0, -3 + 20 * unit);                    // 1e-3 to 1e17
    // The sign comes from the lowest bit, which the shift by 11 left out of the magnitude.
    const double v = (state & 1) ? -magnitude : magnitude;
    const double fraction = magnitude - std::floor(magnitude);
    // Leaves out values near a half, where the decimal step may differ from std::round. The margin
    // grows with the value: at 1000 it is 1e-10, and from 5e12 it reaches 0.5, so everything up to
    // 1e14 is left out. From 1e14 on nothing is skipped.
    if (magnitude < 1e14 && std::fabs(fraction - 0.5) <= 1e-13 * std::max(1.0, magnitude)) continue;
    ++compared;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(calc::RoundToWholeUnits(v)),
              std::bit_cast<std::uint64_t>(std::round(v)))
        << v;
  }
  // Guards against a margin so wide that the loop compares little. The skip above should take
  // roughly 9 % of the 300,000 values.
  EXPECT_GT(compared, 250000);
}

// Converting a double outside the target's range to an integer is undefined in C++, so the limits
// and NaN need answers of their own. 2147483647.5 is no overflow: without its fraction it is
// exactly the upper limit.
TEST(Truncate, SaturatesAtThe32BitLimitsAndNanGivesZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    std::int32_t expected;
  } cases[] = {{29.9, 29},       {-29.9, -29},      {1e10, INT32_MAX}, {-1e10, INT32_MIN},
               {inf, INT32_MAX}, {-inf, INT32_MIN}, {std::nan(""), 0}, {2147483647.5, INT32_MAX}};
  for (const auto& c : cases) EXPECT_EQ(TruncateToWhole(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace dorva::host
