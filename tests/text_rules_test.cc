// The text rules of host/text.h and host/variable_key.h: each fast variant
// gives what the plain rule gives (trailing spaces removed a block at a
// time, by each pass the build and the processor have, for every length up
// to a trace record and every place of the last non-space, whatever byte it
// is; ASCII lower-casing eight bytes at a time,
// for every byte in every place), and the variable key folds as the
// look-up does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dorva/layout.h"
#include "host/text.h"
#include "host/variable_key.h"

namespace dorva::host {
namespace {

void ExpectFastEqualsPlain(std::size_t length) {
  for (std::size_t last = 0; last <= length; ++last) {
    for (const char c : {'S', '\0', '\t', '\xA0', '!'}) {
      std::string s(length, ' ');
      if (last > 0) s[last - 1] = c;
      if (last > 9) s[last - 9] = 'x';
      const std::string_view plain = TrimTrailingSpaces(s);
      ASSERT_EQ(plain.size(), last) << length << "/" << last;
      const std::string_view fast = TrimTrailingSpacesFast(s);
      ASSERT_EQ(fast.size(), plain.size()) << length << "/" << last;
      ASSERT_EQ(fast.data(), s.data());
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
      if (trim_passes::HasAvx2()) {
        ASSERT_EQ(trim_passes::LengthAvx2(s.data(), s.size()), last) << length << "/" << last;
      }
#endif
#if defined(__SSE2__)
      ASSERT_EQ(trim_passes::LengthSse2(s.data(), s.size()), last) << length << "/" << last;
#else
      ASSERT_EQ(trim_passes::LengthWords(s.data(), s.size()), last) << length << "/" << last;
#endif
      ASSERT_EQ(IsBlank(s), last == 0);
    }
  }
}

TEST(TrimTrailingSpaces, FastEqualsPlainForEveryLengthAndLastByte) {
  for (std::size_t length = 0; length <= 300; ++length) ExpectFastEqualsPlain(length);
  for (const std::size_t length : {777, 1024, 1437, DORVA_RRU_SIZE - 1, DORVA_RRU_SIZE})
    ExpectFastEqualsPlain(length);
}

TEST(AsciiToLower, EightAtATimeEqualsOneAtATimeForEveryByteInEveryPlace) {
  for (int place = 0; place < 8; ++place) {
    for (int byte = 0; byte < 256; ++byte) {
      unsigned char bytes[8];
      for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>("AzZa@[`{"[i]);
      bytes[place] = static_cast<unsigned char>(byte);
      std::uint64_t word;
      std::memcpy(&word, bytes, 8);
      word = AsciiToLowerEight(word);
      unsigned char folded[8];
      std::memcpy(folded, &word, 8);
      for (int i = 0; i < 8; ++i)
        ASSERT_EQ(folded[i], static_cast<unsigned char>(AsciiToLower(static_cast<char>(bytes[i]))))
            << "byte " << byte << " at " << place << ", position " << i;
    }
  }
}

TEST(VariableKey, NameFoldsAsciiCaseConceptIsCutAndClipped) {
  EXPECT_EQ(VariableKey("Msp:CtlPag", "K001"), VariableKey("MSP:CTLPAG", "K001  "));
  EXPECT_EQ(VariableKey("Msp:CtlPag", "K001"), VariableKey("msp:ctlpag", "K0019"));
  EXPECT_EQ(VariableKey("Seguro", "S1"), std::string("seguro\0S1", 9));
  EXPECT_NE(VariableKey("Seguro", "S1"), VariableKey("Seguro", " S1")) << "leading spaces count";
  EXPECT_NE(VariableKey("Seguro ", "S1"), VariableKey("Seguro", "S1")) << "the name is not clipped";
  EXPECT_NE(VariableKey("\xC9", ""), VariableKey("\xE9", "")) << "only ASCII letters fold";
  EXPECT_NE(VariableKey("ab", ""), VariableKey("a", "b")) << "the NUL keeps name and concept apart";
}

TEST(Text, ASwitchPaddedToThirtyTwoCharactersIsTheLetter) {
  std::string s = "s" + std::string(31, ' ');
  EXPECT_TRUE(SwitchIs(s, "S"));
  s[9] = 'x';
  EXPECT_FALSE(SwitchIs(s, "S"));
  EXPECT_TRUE(EqualsIgnoringTrailingSpaces("V" + std::string(31, ' '), "V"));
}

}  // namespace
}  // namespace dorva::host
