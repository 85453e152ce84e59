// Trailing spaces removed eight at a time must leave what removing them one
// at a time leaves, for every length and every place of the last
// non-space, whatever byte it is.
#include <gtest/gtest.h>

#include <string>

#include "host/text.h"

namespace dorva::host {
namespace {

std::string_view OneAtATime(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

TEST(TrimTrailingSpaces, EqualsTheByteByByteTrimForEveryLengthAndLastByte) {
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t last = 0; last <= length; ++last) {
      for (const char c : {'S', '\0', '\t', '\xA0', '!'}) {
        std::string s(length, ' ');
        if (last > 0) s[last - 1] = c;
        if (last > 9) s[last - 9] = 'x';
        const std::string_view got = TrimTrailingSpaces(s);
        ASSERT_EQ(got, OneAtATime(s)) << length << "/" << last;
        ASSERT_EQ(got.data(), s.data());
        ASSERT_EQ(IsBlank(s), last == 0);
      }
    }
  }
}

TEST(TrimTrailingSpaces, ASwitchPaddedToThirtyTwoCharactersIsTheLetter) {
  std::string s = "s" + std::string(31, ' ');
  EXPECT_TRUE(SwitchIs(s, "S"));
  s[9] = 'x';
  EXPECT_FALSE(SwitchIs(s, "S"));
  EXPECT_TRUE(EqualsIgnoringTrailingSpaces("V" + std::string(31, ' '), "V"));
}

}  // namespace
}  // namespace dorva::host
