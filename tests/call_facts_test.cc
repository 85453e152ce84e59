// The facts of a call, as a version-2 host receives them, on each road:
// what fell due, the interest method and its outcome, the installment
// after the bound, where the capital part went, how the insurance step
// ended and what was written back into the loan record.
#include <gtest/gtest.h>

#include <functional>

#include "tests/standin_fixture.h"

namespace dorva::testing {
namespace {

// Runs DORVA on prepared loans and checks the facts it hands to the host against the amounts it
// posted. SetUp binds the version-2 host once the base fixture is up, then fills the concept file.
// Each test shapes a Loan and passes it to SettleForFacts, which clears the stored facts, settles
// the loan and returns the new facts by reference. PostedUnder looks up the row posted under a
// concept, so a fact that disagrees with its row fails the test.
class CallFactsTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    ASSERT_EQ(dorva_set_host_v2(standin::BindingV2()), DORVA_OK);
    standin::SetConceptCodes({"K001", "S001"});
  }
  const dorva_call_facts& SettleForFacts(const Loan& l) {
    standin::ResetCallFacts();
    Settle(l);
    return standin::LastCallFacts();
  }
  double PostedUnder(std::string_view code) {
    for (const Row& r : Rows())
      if (r.concept_code == code) return r.amount;
    // ADD_FAILURE marks the test failed but lets it run on; the 0 only gives the caller something
    // to compare.
    ADD_FAILURE() << "no row under " << code;
    return 0;
  }
};

Loan WithInterest() {
  Loan l;
  l.Cpto_I = "I001";
  // Thirty days from 31 May is 30 June, inside the default June period, so interest is generated
  // unless a test moves the date.
  l.F_Ult_Int = Ymd{2026, 5, 31};
  l.Per_I = 30;
  return l;
}

TEST_F(CallFactsTest, NotDueSaysSoAndNothingElse) {
  Loan l;
  l.dias_p = 15;
  l.F_Ult_Dscto = Ymd{2026, 6, 20};
  // Both concepts and a rate are set, so the zeros below come from the loan not being due, not
  // from missing input.
  l.Cpto_I = "I001";
  l.Cpto_S = "S001";
  l.Tasa_Seg = 1;
  SetVariable("Msp:CtlPag", "K001", "S");
  const dorva_call_facts& f = SettleForFacts(l);
  EXPECT_EQ(f.size, sizeof(dorva_call_facts));
  EXPECT_EQ(f.due, 0);
  EXPECT_EQ(f.interest_method, DORVA_INTEREST_NONE);
  EXPECT_EQ(f.interest_generated, 0);
  EXPECT_EQ(f.installment, 0);
  EXPECT_EQ(f.capital, 0);
  EXPECT_EQ(f.capital_concept, DORVA_CAPITAL_NONE);
  // NOT_RUN is distinct from the refusals tested further down: the step was not reached, so it has
  // no reason to give.
  EXPECT_EQ(f.insurance_outcome, DORVA_INSURANCE_NOT_RUN);
  EXPECT_EQ(f.write_backs, 0);
}

TEST_F(CallFactsTest, InterestByDaysGeneratedWithBothWriteBacks) {
  Loan l = WithInterest();
  // With no last date and a period of 0, DORVA supplies both values itself, which is what sets the
  // two write-back bits.
  l.F_Ult_Int.reset();
  l.Per_I = 0;
  const dorva_call_facts& f = SettleForFacts(l);
  EXPECT_EQ(f.due, 1);
  EXPECT_EQ(f.interest_method, DORVA_INTEREST_BY_DAYS);
  EXPECT_EQ(f.interest_generated, 1);
  EXPECT_GT(f.interest, 0);
  EXPECT_EQ(f.interest, PostedUnder("I001"));
  EXPECT_EQ(f.installment, 50000);
  EXPECT_EQ(f.capital, 50000 - f.interest);
  EXPECT_EQ(f.capital, PostedUnder("K001"));
  EXPECT_EQ(f.capital_concept, DORVA_CAPITAL_K);
  // Comparing the whole mask also shows that no other bit is set.
  EXPECT_EQ(f.write_backs, DORVA_WROTE_F_ULT_INT | DORVA_WROTE_PER_I);
  EXPECT_EQ(codec::LoadDate(f.fch_fnl_int), (codec::PackedDate{30, 6, 2026}));
  EXPECT_EQ(f.installment_bounded, 0);
}

TEST_F(CallFactsTest, TheLastDayOfInterestIsTheLastDayPaidWhenEarlierThanThePeriodsEnd) {
  Loan l = WithInterest();
  l.F_Ini = Ymd{2026, 1, 1};
  l.F_Fin = Ymd{2026, 1, 31};
  l.dias_p = 15;
  l.Amortizacion = 15;
  // Ten days from 31 December is 10 January, so interest is generated. Fifteen days paid from 1
  // January end on the 15th, before the period's end on the 31st, and that earlier day is the one
  // reported.
  l.F_Ult_Int = Ymd{2025, 12, 31};
  l.Per_I = 10;
  const dorva_call_facts& f = SettleForFacts(l);
  EXPECT_EQ(f.interest_generated, 1);
  EXPECT_EQ(codec::LoadDate(f.fch_fnl_int), (codec::PackedDate{15, 1, 2026}));
}

TEST_F(CallFactsTest, InterestByDaysNotYetGenerated) {
  Loan l = WithInterest();
  l.F_Ult_Int = Ymd{2026, 6, 20};  // next interest 20 July
  const dorva_call_facts& f = SettleForFacts(l);
  // The method is reported even when no interest comes of it; interest_generated tells the two
  // situations apart.
  EXPECT_EQ(f.interest_method, DORVA_INTEREST_BY_DAYS);
  EXPECT_EQ(f.interest_generated, 0);
  EXPECT_EQ(f.interest, 0);
  EXPECT_EQ(codec::LoadDate(f.fch_fnl_int), codec::PackedDate{});
  EXPECT_EQ(f.write_backs, 0);
  EXPECT_EQ(f.capital, 50000);
}

TEST_F(CallFactsTest, NormalInterestUnderTheBound) {
  Loan l = WithInterest();
  // The default installment of 50000 exceeds 10000 plus interest, so it is cut to that sum. Taking
  // the interest off again leaves exactly the balance as capital.
  l.balance = 10000;
  SetVariable("MSP:TpCalcInt", "I001", "N");
  const dorva_call_facts& f = SettleForFacts(l);
  EXPECT_EQ(f.interest_method, DORVA_INTEREST_NORMAL);
  EXPECT_EQ(f.interest_generated, 1);
  EXPECT_EQ(f.installment_bounded, 1);
  EXPECT_EQ(f.installment, 10000 + f.interest);
  EXPECT_EQ(f.capital, 10000);
  EXPECT_EQ(f.capital, PostedUnder("K001"));
}

TEST_F(CallFactsTest, GateClosedAndANegativeCapitalPart) {
  Loan l;
  l.Cuota = -200;
  const dorva_call_facts& f = SettleForFacts(l);
  EXPECT_EQ(f.interest_method, DORVA_INTEREST_NONE);
  // The facts keep the sign, while the row under Cpto_KN carries a positive 200.
  EXPECT_EQ(f.capital, -200);
  EXPECT_EQ(f.capital_concept, DORVA_CAPITAL_KN);
  // Without its own concept a negative part is not posted at all; it does not fall back to Cpto_K.
  l.Cpto_KN = "";
  EXPECT_EQ(SettleForFacts(l).capital_concept, DORVA_CAPITAL_NONE);
}

TEST_F(CallFactsTest, HowTheInsuranceStepEnded) {
  struct Case {
    const char* name;
    std::function<void(Loan&)> change;
    unsigned outcome;
  };
  // Each case after the first spoils one condition of a loan that would otherwise post. The
  // minimum of 1000000 equals the loan amount, so the loan has to exceed the minimum, not just
  // reach it.
  const Case cases[] = {
      {"posted", [](Loan&) {}, DORVA_INSURANCE_POSTED},
      {"no concept", [](Loan& l) { l.Cpto_S = " "; }, DORVA_INSURANCE_NO_CONCEPT},
      {"no rate", [](Loan& l) { l.Tasa_Seg = 0; }, DORVA_INSURANCE_NO_RATE},
      {"concept not in the file", [](Loan& l) { l.Cpto_S = "S999"; }, DORVA_INSURANCE_NOT_FOUND},
      {"below the minimum", [](Loan& l) { l.Vlr_Min_Seg = 1000000; }, DORVA_INSURANCE_BELOW_MINIMUM},
      {"no balance", [](Loan& l) { l.balance = 0; }, DORVA_INSURANCE_NO_BALANCE},
      {"premium of 0", [](Loan& l) { l.fac_seg = 0; }, DORVA_INSURANCE_NOT_POSITIVE},
  };
  for (const Case& c : cases) {
    Loan l;
    l.Cuota = 0;
    l.Tasa_Seg = 1.2;
    l.Cpto_S = "S001";
    c.change(l);
    const dorva_call_facts& f = SettleForFacts(l);
    EXPECT_EQ(f.insurance_outcome, c.outcome) << c.name;
    // PostedUnder fails the test when there is no row, so only the posted case may call it.
    if (c.outcome == DORVA_INSURANCE_POSTED) {
      EXPECT_EQ(f.insurance, 12) << c.name;
      EXPECT_EQ(f.insurance, PostedUnder("S001")) << c.name;
    } else {
      EXPECT_EQ(f.insurance, 0) << c.name;
    }
  }
}

}  // namespace
}  // namespace dorva::testing
