// The stand-in concept file: which buffer contents find a concept (the
// code field up to its NUL, trailing spaces ignored, case kept), what the
// buffer holds after a read (the code as the file stores it) and after a
// miss (as it was), and the first of two codes that look alike winning.
#include "standin/concept_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "dorva/layout.h"

namespace dorva::standin {
namespace {

using Field = std::array<unsigned char, DORVA_CPT_SIZE>;

Field Bytes(const std::string& text) {
  Field f{};
  std::memcpy(f.data(), text.data(), std::min(text.size(), f.size()));
  return f;
}

class ConceptFileTest : public ::testing::Test {
 protected:
  void TearDown() override { SetConceptCodes({}); }

  // Reads with the buffer holding `field`; returns the answer and leaves
  // the buffer in `after`.
  std::string Read(const Field& field, Field& after) {
    std::memcpy(file_.record(), field.data(), field.size());
    const std::string answer = file_.GetByKey(file_.key());
    std::memcpy(after.data(), file_.record(), after.size());
    return answer;
  }

  ConceptFile file_;
};

TEST_F(ConceptFileTest, FindsByCodeUpToItsNulWithoutTrailingSpaces) {
  SetConceptCodes({"K001", "S1  ", "S1", "", "CODE5", "TOOLONG", std::string("Q\0", 2), "AB "});
  struct Case {
    std::string field;  // the buffer's 5 bytes
    bool found;
    std::string after;  // the buffer's 5 bytes after a read that found it
  } cases[] = {
      {"K001", true, "K001"},
      {"K001 ", true, "K001"},
      {std::string("S1\0\0\0", 5), true, "S1  "},  // the first of S1 and S1-with-spaces, as stored
      {std::string("S1 \0X", 5), true, "S1  "},    // the NUL ends the code
      {std::string(5, '\0'), true, ""},
      {"   ", true, ""},
      {"CODE5", true, "CODE"},  // five characters without a NUL; stored cut to the field
      {"AB", true, "AB "},
      {"TOOLO", false, ""},
      {"K002", false, ""},
      {"k001", false, ""},  // case counts
      {" K001", false, ""},
      {"Q", false, ""},  // a code holding a NUL is found by no buffer
  };
  for (const Case& c : cases) {
    Field after{};
    const std::string answer = Read(Bytes(c.field), after);
    if (c.found) {
      EXPECT_EQ(answer, "") << c.field;
      EXPECT_EQ(after, Bytes(c.after)) << c.field;
    } else {
      EXPECT_EQ(answer, kRecordNotFound) << c.field;
      EXPECT_EQ(after, Bytes(c.field)) << c.field << ": a miss leaves the buffer alone";
    }
  }
}

TEST_F(ConceptFileTest, EmptyCodeOnlyWhenListedAndOtherKeysRefused) {
  SetConceptCodes({"K001"});
  Field after{};
  EXPECT_EQ(Read(Bytes(""), after), kRecordNotFound);
  EXPECT_EQ(Read(Bytes("K001"), after), "");
  int other_key = 0;
  EXPECT_STREQ(file_.GetByKey(&other_key), kNotKeyed);
  SetConceptCodes({});
  EXPECT_EQ(Read(Bytes("K001"), after), kRecordNotFound);
}

TEST_F(ConceptFileTest, ManyCodesAllFound) {
  std::vector<std::string> codes;
  for (int i = 0; i < 1000; ++i) codes.push_back("C" + std::to_string(i));
  SetConceptCodes(codes);
  Field after{};
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(Read(Bytes("C" + std::to_string(i)), after), "") << i;
    ASSERT_EQ(after, Bytes("C" + std::to_string(i)));
    ASSERT_EQ(Read(Bytes("D" + std::to_string(i)), after), kRecordNotFound) << i;
  }
}

}  // namespace
}  // namespace dorva::standin
