// The stand-in variable registry: what a look-up finds, by the two forms
// VARCPTGEN and the host use, for keys that fit its short form and for
// those that do not (long names, NUL inside a name given as a view).
#include "standin/variable_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace dorva::standin {
namespace {

// Both look-up forms must agree; returns what they found.
std::string Found(const VariableRegistry& r, const std::string& name, const std::string& code) {
  // c_str() ends at the first NUL, so this helper suits only names and concepts without one; a
  // name with a NUL inside would make the two forms look up different keys.
  const std::string_view by_view = r.Find(std::string_view(name), std::string_view(code));
  const std::string_view by_c = r.Find(name.c_str(), code.c_str());
  EXPECT_EQ(by_view, by_c) << name << "/" << code;
  // Views compare by their characters alone, so an empty value and an unset variable would pass as
  // equal above; only a null data pointer marks unset.
  EXPECT_EQ(by_view.data() == nullptr, by_c.data() == nullptr) << name << "/" << code;
  return by_view.data() ? std::string(by_view) : std::string("<unset>");
}

TEST(VariableRegistry, NameIgnoresAsciiCaseConceptIsCutAndClipped) {
  VariableRegistry r;
  r.Set("Msp:CtlPag", "K001", "S");
  EXPECT_EQ(Found(r, "MSP:CTLPAG", "K001"), "S");
  EXPECT_EQ(Found(r, "msp:ctlpag", "K001  "), "S");
  EXPECT_EQ(Found(r, "Msp:CtlPag", "K0019"), "S") << "the concept is cut to 4 characters";
  EXPECT_EQ(Found(r, "Msp:CtlPag", "K00"), "<unset>");
  EXPECT_EQ(Found(r, "Msp:CtlPag", " K001"), "<unset>") << "leading spaces count";
  EXPECT_EQ(Found(r, "Msp:CtlPa", "K001"), "<unset>");
  EXPECT_EQ(Found(r, "Msp:CtlPag ", "K001"), "<unset>") << "the name is not clipped";
  // 0xD3 is 'S' (0x53) with the top bit set, so a fold that dropped that bit would find the entry.
  EXPECT_EQ(Found(r, "M\xD3p:CtlPag", "K001"), "<unset>") << "only ASCII letters fold";
}

TEST(VariableRegistry, ShortAndLongKeysAndNamesWithBytesAboveAscii) {
  VariableRegistry r;
  // The last name puts '[', '@', '`' and '{' beside letters: they are the neighbours of 'Z', 'A',
  // 'a' and 'z' in ASCII, where a range test that is off by one would show.
  const std::string names[] = {"",
                               "a",
                               "Seguro",
                               "Msp:DebugDORVA",
                               std::string(26, 'Q'),
                               std::string(27, 'Q'),
                               std::string(40, 'Z') + "x",
                               "Caf\xC9-\xE9",
                               "Z[@`z{"};
  int i = 0;
  for (const std::string& n : names) r.Set(n, "K1", "v" + std::to_string(i++));
  // The nine names stay distinct after folding, so a smaller size would mean that two of them had
  // shared a key.
  EXPECT_EQ(r.size(), std::size(names));
  i = 0;
  for (const std::string& n : names) {
    std::string upper = n;
    // Upper-cased by hand for ASCII only: 'a' (97) becomes 'A' (65), while 0xC9 and 0xE9 stay as
    // they are.
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    EXPECT_EQ(Found(r, upper, "K1"), "v" + std::to_string(i)) << n;
    EXPECT_EQ(Found(r, n, "K2"), "<unset>") << n;
    ++i;
  }
  // Setting bit 0x20 in every byte would turn '[' into '{' and '@' into '`', and this name would
  // then match the last one.
  EXPECT_EQ(Found(r, "z{@`z{", "K1"), "<unset>") << "'[' and '@' are not letters";
}

TEST(VariableRegistry, AddRefusesWhatTheLookUpCannotTellApartSetReplaces) {
  VariableRegistry r;
  EXPECT_TRUE(r.Add("Seguro", "S001", "S"));
  // "S001 " is cut to "S001" and the name folds, so this is the key already present: Add returns
  // false and the first value stays.
  EXPECT_FALSE(r.Add("SEGURO", "S001 ", "N"));
  EXPECT_EQ(Found(r, "seguro", "S001"), "S");
  EXPECT_TRUE(r.Add("Seguro", "S002", ""));
  EXPECT_EQ(Found(r, "Seguro", "S002"), "") << "an empty value is set, not unset";
  r.Set("seguro", "S001", "N");
  EXPECT_EQ(Found(r, "Seguro", "S001"), "N");
  const std::string long_name(50, 'n');
  EXPECT_TRUE(r.Add(long_name, "S001", "L"));
  EXPECT_FALSE(r.Add(std::string(50, 'N'), "S001", "M"));
  // Three keys: Seguro with S001 and with S002, and the long name; neither the refused Adds nor
  // the replacing Set count.
  EXPECT_EQ(r.size(), 3u);
  r.Clear();
  EXPECT_EQ(r.size(), 0u);
  EXPECT_EQ(Found(r, "Seguro", "S001"), "<unset>");
}

TEST(VariableRegistry, NulInsideANameGivenAsAViewIsItsOwnKey) {
  VariableRegistry r;
  // The length 5 is given because construction from the bare literal would stop at the NUL and
  // leave "ab".
  const std::string with_nul("ab\0cd", 5);
  r.Set(with_nul, "K1", "nul");
  r.Set("ab", "K1", "plain");
  // Find is called directly, since Found would pass this name through c_str() and look up "ab" in
  // its second form.
  EXPECT_EQ(r.Find(std::string_view(with_nul), "K1"), "nul");
  EXPECT_EQ(r.Find("ab", "K1"), "plain") << "the C form stops at the NUL";
  EXPECT_EQ(r.size(), 2u);
}

TEST(VariableRegistry, ManyEntriesGrowTheTableAndAllStayFound) {
  VariableRegistry r;
  for (int i = 0; i < 5000; ++i)
    r.Set("Var" + std::to_string(i), "C" + std::to_string(i % 97), std::to_string(i));
  EXPECT_EQ(r.size(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(Found(r, "VAR" + std::to_string(i), "C" + std::to_string(i % 97)), std::to_string(i));
    // (i + 1) % 97 never equals i % 97, and each name is set under one concept only, so this
    // look-up has to miss.
    ASSERT_EQ(Found(r, "VAR" + std::to_string(i), "C" + std::to_string((i + 1) % 97)), "<unset>");
  }
}

}  // namespace
}  // namespace dorva::standin
