// The capital posting and the insurance premium, through DORVA.
#include <gtest/gtest.h>

#include <limits>

#include "tests/standin_fixture.h"

namespace dorva::testing {
namespace {

// Checks which capital and insurance rows DORVA posts, with what amounts, and which services it
// calls on the way. Most tests walk a table: each case alters a loan, settles it and compares the
// whole row list, so an unexpected extra row fails too. Where the concept record or the call log
// must be prepared first, a test uses Apply and then calls DORVA itself instead of Settle.
// Variables, log and concept record are shared state, so the insurance loops clear what an earlier
// case could leave behind.
class CapitalTest : public StandinTest {};

struct CapitalCase {
  const char* name;
  double installment;
  const char* cpto_k;
  const char* cpto_kn;
  // The complete list expected, in order; empty means that nothing may be posted.
  std::vector<Row> rows;
};

TEST_F(CapitalTest, OutcomeByConceptsAndSign) {
  // A positive installment posts under Cpto_K, a negative one under Cpto_KN with its sign dropped,
  // so -200 gives KN01 200. A blank Cpto_K stops both, even where Cpto_KN is filled.
  const CapitalCase cases[] = {
      {"positive keeps its fraction", 99.5, "K001", "KN01", {{"K001", 99.5}}},
      {"negative under its own concept", -200, "K001", "KN01", {{"KN01", 200}}},
      {"negative without its own concept", -200, "K001", "  ", {}},
      {"zero", 0, "K001", "KN01", {}},
      {"blank capital concept", -200, " ", "KN01", {}},
      {"blank capital concept, positive", 300, "", "KN01", {}},
      {"codes cut to four", 300, "K0012345", "KN01", {{"K001", 300}}},
      {"negative code cut to four", -1, "K001", "KN0123", {{"KN01", 1}}},
      {"infinite installment is not posted", std::numeric_limits<double>::infinity(), "K001", "KN01", {}},
      {"NaN installment is not posted", std::numeric_limits<double>::quiet_NaN(), "K001", "KN01", {}},
  };
  for (const CapitalCase& c : cases) {
    Loan l;
    l.Cuota = c.installment;
    l.Cpto_K = c.cpto_k;
    l.Cpto_KN = c.cpto_kn;
    Settle(l);
    EXPECT_EQ(Rows(), c.rows) << c.name;
    // As the look-up is also the last call, the insurance step asks for nothing after it with
    // these loans.
    EXPECT_EQ(ServiceCalls().back(), "O_SLDMSP") << c.name << ": the balance is asked before any test";
  }
}

TEST_F(CapitalTest, TraceLineIsWrittenBeforeTheTestsWhileTheSwitchIsOn) {
  Loan l;
  l.Cpto_K = " ";
  l.Cuota = -200;
  l.balance = 1234.5;
  SetVariable("Msp:DebugDORVA", " ", "1");
  Settle(l);
  EXPECT_TRUE(Rows().empty());
  // Nothing is posted for the blank concept, yet the line is there, with the blank code between
  // its label and CuotaK$ and the installment still negative.
  EXPECT_EQ(TraceLines().back(),
            "Calcula Capital Prestamo L-1 empleado E001 saldo$ 1234.5 CMP:Cpto_K   CuotaK$ -200");
  // The balance is asked with the blank code as it stands.
  EXPECT_EQ(log().calls.back().args, (std::vector<std::string>{" ", "L-1"}));
}

class InsuranceTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    // SEG0 serves the longer codes that are cut to four characters; X999, used below, is left out
    // so that its look-up misses.
    standin::SetConceptCodes({"K001", "S001", "SEG0"});
  }
  // June, 30 days paid, 1.2 % of 1,000,000, factor 1, divisor 30, balance
  // 400,000; no capital row (installment 0), no interest.
  static Loan Insured() {
    Loan l;
    l.Cuota = 0;
    l.Tasa_Seg = 1.2;
    l.Cpto_S = "S001";
    return l;
  }
  // Reads the code from the shared concept record, which shows whether DORVA replaced what was
  // there before the call.
  static std::string ConceptBuffer() {
    return std::string(codec::LoadText(records().cpt.record() + DORVA_CPT_CODIGO, DORVA_CPT_CODIGO_WIDTH));
  }
};

struct PremiumCase {
  const char* name;
  std::function<void(Loan&)> change;
  // Null leaves the variable unset, which gives the same base as a value other than S: the loan
  // amount.
  const char* seguro;
  std::vector<Row> rows;
};

TEST_F(InsuranceTest, PremiumOutcomes) {
  // The unchanged loan gives 12 and the others scale from it: on the balance 12 x 400,000 /
  // 1,000,000 = 4.8, for 15 of 30 days 6, and 29.9 days count as 29, so 12 x 29 / 30 = 11.6. In
  // the long S case the value is cut before the X, leaving S and spaces.
  const PremiumCase cases[] = {
      {"on the loan amount", [](Loan&) {}, nullptr, {{"S001", 12}}},
      {"S bases it on the balance", [](Loan&) {}, "S", {{"S001", 4.8}}},
      {"lower-case s", [](Loan&) {}, "s", {{"S001", 4.8}}},
      {"S with trailing spaces", [](Loan&) {}, "S    ", {{"S001", 4.8}}},
      {"SI is not S", [](Loan&) {}, "SI", {{"S001", 12}}},
      {"S after a space", [](Loan&) {}, " S", {{"S001", 12}}},
      {"N", [](Loan&) {}, "N", {{"S001", 12}}},
      {"S then more than 32 characters", [](Loan&) {}, "S                                X", {{"S001", 4.8}}},
      {"15 days paid", [](Loan& l) { l.dias_p = 15; }, nullptr, {{"S001", 6}}},
      {"29.9 days paid", [](Loan& l) { l.dias_p = 29.9; }, nullptr, {{"S001", 11.6}}},
      {"31 days paid capped by the period", [](Loan& l) { l.dias_p = 31; }, nullptr, {{"S001", 12}}},
      {"minimum equal to the loan", [](Loan& l) { l.Vlr_Min_Seg = 1000000; }, nullptr, {}},
      {"minimum just below the loan", [](Loan& l) { l.Vlr_Min_Seg = 999999.99; }, nullptr, {{"S001", 12}}},
      {"no balance", [](Loan& l) { l.balance = 0; }, nullptr, {}},
      {"negative balance on the loan amount", [](Loan& l) { l.balance = -5; }, nullptr, {}},
      {"blank concept", [](Loan& l) { l.Cpto_S = "  "; }, nullptr, {}},
      {"no rate", [](Loan& l) { l.Tasa_Seg = 0; }, nullptr, {}},
      {"negative rate", [](Loan& l) { l.Tasa_Seg = -1.2; }, nullptr, {}},
      {"concept not in the file", [](Loan& l) { l.Cpto_S = "X999"; }, nullptr, {}},
      {"negative divisor", [](Loan& l) { l.div_seg = -30; }, nullptr, {}},
      {"negative factor", [](Loan& l) { l.fac_seg = -1; }, nullptr, {}},
      {"factor 2 doubles the premium", [](Loan& l) { l.fac_seg = 2; }, nullptr, {{"S001", 24}}},
      {"factor 0.5 halves it", [](Loan& l) { l.fac_seg = 0.5; }, nullptr, {{"S001", 6}}},
      {"zero divisor posts nothing", [](Loan& l) { l.div_seg = 0; }, nullptr, {}},
      {"rate with a fraction", [](Loan& l) { l.Tasa_Seg = 1.25; }, nullptr, {{"S001", 12.5}}},
      {"period ending before it starts",
       [](Loan& l) {
         // The end falls on the day before the June period starts, so there is no day to charge
         // for.
         l.F_Fin = Ymd{2026, 5, 31};
       },
       nullptr,
       {}},
      {"code cut to four", [](Loan& l) { l.Cpto_S = "SEG0123"; }, nullptr, {{"SEG0", 12}}},
  };
  for (const PremiumCase& c : cases) {
    // A Seguro left over from an earlier case would change later ones: with S still set, 15 days
    // paid would give 2.4 instead of 6.
    standin::TheVariables().Clear();
    if (c.seguro) SetVariable("Seguro", "S001", c.seguro);
    Loan l = Insured();
    c.change(l);
    Settle(l);
    EXPECT_EQ(Rows(), c.rows) << c.name;
  }
}

struct CallsCase {
  const char* name;
  std::function<void(Loan&)> change;
  std::vector<std::string> insurance_calls;  // after the capital posting's
  // HOST means the step never touched the record; any other code was put there during the call.
  const char* buffer_after;
};

TEST_F(InsuranceTest, ServicesAndConceptBufferByFirstFailingTest) {
  // Once the loan passes the minimum, the balance and Seguro are both asked for, even when the
  // balance turns out to be 0.
  const std::vector<std::string> both = {"O_SLDMSP", "VARCPTGEN:Seguro"};
  // The cases follow the order in which the step makes its tests. X999 stays in the record because
  // the code is placed there as the search key and a miss leaves it alone.
  const CallsCase cases[] = {
      {"blank concept", [](Loan& l) { l.Cpto_S = ""; }, {}, "HOST"},
      {"no rate", [](Loan& l) { l.Tasa_Seg = 0; }, {}, "HOST"},
      {"concept not found", [](Loan& l) { l.Cpto_S = "X999"; }, {}, "X999"},
      {"loan not above the minimum", [](Loan& l) { l.Vlr_Min_Seg = 2e6; }, {}, "S001"},
      {"no balance", [](Loan& l) { l.balance = 0; }, both, "S001"},
      {"premium not positive", [](Loan& l) { l.fac_seg = 0; }, both, "S001"},
      {"posted", [](Loan&) {}, both, "S001"},
  };
  for (const CallsCase& c : cases) {
    Loan l = Insured();
    c.change(l);
    Apply(l);
    records().cpt.ClearRecord();
    codec::StoreText(records().cpt.record(), DORVA_CPT_CODIGO_WIDTH, "HOST");
    standin::TheResultsQueue().Clear();
    // Clearing after Apply leaves only DORVA's own calls in the log, which the fixed count of
    // three below relies on.
    log().calls.clear();
    DORVA();
    std::vector<std::string> calls = ServiceCalls();
    calls.erase(calls.begin(), calls.begin() + 3);  // driver's two look-ups, capital balance
    EXPECT_EQ(calls, c.insurance_calls) << c.name;
    EXPECT_EQ(ConceptBuffer(), c.buffer_after) << c.name;
  }
}

TEST_F(InsuranceTest, SeguroIsAskedForTheConceptFoundAndTheBalanceForTheCapitalConcept) {
  Loan l = Insured();
  l.Cpto_S = "SEG0-LONG";
  Settle(l);
  // This stops the test on a mismatch, because entries 3 and 4 are indexed next.
  ASSERT_EQ(log().calls.size(), 5u);
  EXPECT_EQ(log().calls[3].args, (std::vector<std::string>{"K001", "L-1"}));
  EXPECT_EQ(log().calls[4].args, (std::vector<std::string>{"Seguro", "No", "No", "SEG0"}));
  EXPECT_EQ(Rows(), (std::vector<Row>{{"SEG0", 12}}));
  EXPECT_EQ(ConceptBuffer(), "SEG0");
}

TEST_F(InsuranceTest, NotDueLeavesTheConceptBufferAlone) {
  // With this control set, 15 days paid and a last deduction on 20 June make the loan not due, so
  // the insurance step never places its code in the record.
  SetVariable("Msp:CtlPag", "K001", "S");
  Loan l = Insured();
  l.dias_p = 15;
  l.F_Ult_Dscto = Ymd{2026, 6, 20};
  Apply(l);
  codec::StoreText(records().cpt.record(), DORVA_CPT_CODIGO_WIDTH, "HOST");
  DORVA();
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(ConceptBuffer(), "HOST");
}

TEST_F(InsuranceTest, AllThreeRowsInOrder) {
  Loan l = Insured();
  l.Cuota = 50000;
  l.Cpto_I = "I001";
  l.F_Ult_Int = Ymd{2026, 5, 31};
  l.Per_I = 30;
  Settle(l);
  // Interest and capital share the installment, 7885 + 42115 = 50000; the premium of 12 comes on
  // top of it.
  EXPECT_EQ(Rows(), (std::vector<Row>{{"I001", 7885}, {"K001", 42115}, {"S001", 12}}));
}

}  // namespace
}  // namespace dorva::testing
