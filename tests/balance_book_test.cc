// The stand-in balance book: what O_SLDMSP answers for the thread's current
// loan and for any other, by the NUL-terminated form the service uses and
// by the view form, which must agree (concept cut to 4 characters, trailing
// spaces ignored, a NUL ending a text).
#include "standin/balance_book.h"

#include <gtest/gtest.h>

#include <string>

namespace dorva::standin {
namespace {

// A balance the fallback answers for any loan but the current one.
constexpr double kOther = -1;

class BalanceBook : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBalanceFallback([](std::string_view, std::string_view) { return kOther; });
    SetCurrentBalance("K001  ", "L-0012   ", 250.5);
  }
  void TearDown() override {
    SetBalanceFallback(nullptr);
    ClearCurrentBalance();
  }
};

// Both forms must agree; returns what they answered.
double Answer(const std::string& concept_code, const std::string& loan) {
  const double by_c = LookUpBalance(concept_code.c_str(), loan.c_str());
  EXPECT_EQ(by_c, LookUpBalance(std::string_view(concept_code.c_str()), std::string_view(loan.c_str())))
      << concept_code << "/" << loan;
  return by_c;
}

TEST_F(BalanceBook, CurrentLoanByConceptsFirstFourAndNumberWithoutTrailingSpaces) {
  struct Case {
    std::string concept_code, loan;
    double expected;
  } cases[] = {
      {"K001", "L-0012", 250.5},
      {"K001   ", "L-0012" + std::string(49, ' '), 250.5},
      {"K0019", "L-0012", 250.5},  // the concept is cut to 4 characters
      {"K001", "L-0012 x", kOther},
      {"K001", "L-001", kOther},
      {"K001", "L-00123", kOther},
      {"K001", " L-0012", kOther},
      {"K00", "L-0012", kOther},
      {"K0 1", "L-0012", kOther},
      {"K002", "L-0012", kOther},
      {"", "", kOther},
      {std::string("K001\0X", 6), std::string("L-0012\0X", 8), 250.5},  // a NUL ends each text
      {std::string("K0\0"
                   "1",
                   4),
       "L-0012", kOther},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Answer(c.concept_code, c.loan), c.expected) << c.concept_code << "/" << c.loan;
}

TEST_F(BalanceBook, ShortCurrentConceptAndNoCurrentLoan) {
  SetCurrentBalance("K1 ", "7", 3);
  EXPECT_EQ(Answer("K1", "7"), 3);
  EXPECT_EQ(Answer("K1  ", "7   "), 3);
  EXPECT_EQ(Answer("K1 X", "7"), kOther) << "the 4 characters are K1 X, not K1";
  EXPECT_EQ(Answer("K10", "7"), kOther);
  ClearCurrentBalance();
  EXPECT_EQ(Answer("K1", "7"), kOther);
  SetBalanceFallback(nullptr);
  EXPECT_EQ(Answer("K1", "7"), 0) << "no fallback answers 0";
}

TEST_F(BalanceBook, ACurrentTextHoldingANulIsFoundByNoNulTerminatedArgument) {
  // The C form ends each argument at its NUL; the current loan's texts are
  // kept whole, so "L-1" is not "L-1\0X", nor "K0" the concept "K0\0".
  SetCurrentBalance("K001", std::string("L-1\0X", 5), 7);
  EXPECT_EQ(Answer("K001", "L-1"), kOther);
  EXPECT_EQ(LookUpBalance("K001", std::string_view("L-1\0X", 5)), 7);
  SetCurrentBalance(std::string("K0\0 1", 5), "L-1", 8);
  EXPECT_EQ(Answer("K0", "L-1"), kOther);
  EXPECT_EQ(LookUpBalance(std::string_view("K0\0 ", 4), "L-1"), 8);
}

}  // namespace
}  // namespace dorva::standin
