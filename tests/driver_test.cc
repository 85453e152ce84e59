// The road of one call through DORVA: the switches the driver reads, what
// runs when an installment is not due, and the fresh state of every call.
#include <gtest/gtest.h>

#include "tests/standin_fixture.h"

namespace dorva::testing {
namespace {

class DriverTest : public StandinTest {};

Loan NotDue() {
  Loan l;
  l.dias_p = 15;
  l.F_Ult_Dscto = Ymd{2026, 6, 20};  // next installment 20 July, after the period
  return l;
}

TEST_F(DriverTest, NotDueMakesTwoVariableLookUpsAndPostsNothing) {
  SetVariable("Msp:CtlPag", "K001", "S");
  Settle(NotDue());
  EXPECT_EQ(ServiceCalls(), (std::vector<std::string>{"VARCPTGEN:Msp:DebugDORVA", "VARCPTGEN:Msp:CtlPag"}));
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(TraceLines().empty());
  for (const auto& call : log().calls) {
    EXPECT_EQ(call.args[1], "No");
    EXPECT_EQ(call.args[2], "No");
    EXPECT_EQ(call.args[3], "K001");
  }
}

TEST_F(DriverTest, SwitchesAreLookedUpUnderTheCapitalConceptCutToFour) {
  Loan l = NotDue();
  l.Cpto_K = "K0012345";
  SetVariable("Msp:CtlPag", "K001", "S");
  Settle(l);
  ASSERT_EQ(log().calls.size(), 2u);
  EXPECT_EQ(log().calls[0].args[3], "K001");
  EXPECT_TRUE(Rows().empty()) << "the switch was found under the cut code";
}

TEST_F(DriverTest, DueInstallmentWithoutInterestIsPostedWhole) {
  Settle(Loan{});
  EXPECT_EQ(Rows(), (std::vector<Row>{{"K001", 50000}}));
}

struct DebugCase {
  const char* name;
  const char* value;
  bool traced;
};

TEST_F(DriverTest, TraceSwitchIsTheVariableReadAsAByte) {
  const DebugCase cases[] = {{"one", "1", true},
                             {"zero", "0", false},
                             {"empty", "", false},
                             {"no number", "yes", false},
                             {"256 keeps low bits", "256", false},
                             {"257", "257", true},
                             {"-1 is 255", "-1", true}};
  for (const DebugCase& c : cases) {
    SetVariable("Msp:DebugDORVA", "K001", c.value);
    Settle(Loan{});
    EXPECT_EQ(!TraceLines().empty(), c.traced) << c.name;
  }
}

TEST_F(DriverTest, SecondCallStartsFromTheInitialValues) {
  // First call: due by the date control (NVAAMO 31), interest traced by
  // its own switch. Second call, same thread: not due and no interest
  // concept; its trace shows NVAAMO 0 and nothing from the interest switch.
  SetVariable("Msp:CtlPag", "K001", "S");
  SetVariable("Msp:DebugDORVA", "K001", "1");
  SetVariable("MSP:DebugInt", "I001", "1");
  Loan first;
  first.dias_p = 15;
  first.F_Ult_Dscto = Ymd{2026, 5, 30};
  first.Cpto_I = "I001";
  Settle(first);
  ASSERT_GE(TraceLines().size(), 3u);
  EXPECT_NE(TraceLines()[2].find(" NVAAMO$ 31 "), std::string::npos) << TraceLines()[2];

  SetVariable("Msp:DebugDORVA", "K001", "0");
  Loan second = first;
  second.F_Ult_Dscto = Ymd{2026, 6, 20};
  second.Cpto_I = "";
  Settle(second);
  EXPECT_TRUE(TraceLines().empty());
  SetVariable("Msp:DebugDORVA", "K001", "1");
  Settle(second);
  ASSERT_EQ(TraceLines().size(), 3u);
  EXPECT_NE(TraceLines()[2].find(" NVAAMO$ 0 "), std::string::npos) << TraceLines()[2];
}

}  // namespace
}  // namespace dorva::testing
