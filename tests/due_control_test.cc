// The installment due control: the equal-days shortcut, the switch, the
// fallback start date, the February rule and its trace.
#include <gtest/gtest.h>

#include "tests/standin_fixture.h"

namespace dorva::testing {
namespace {

// Runs with the debug switch on, because the decision is checked through its trace: the first line
// shows the inputs, the second the next installment date, the third the outcome.
class DueControlTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    SetVariable("Msp:DebugDORVA", "K001", "1");
  }
  // Read off the posted rows, as an installment that is not due posts nothing. Tests that settle
  // several loans in turn rely on the rows being those of the last call.
  bool Due() const { return !Rows().empty(); }
  // The due control's own lines: those before the capital posting's.
  std::vector<std::string> DueLines() const {
    std::vector<std::string> out;
    for (const auto& l : TraceLines())
      if (l.rfind("Calcula Capital", 0) != 0) out.push_back(l);
    return out;
  }
};

// A loan with an installment every 30 days, in a period from the first of the month to
// `period_end`. The test picks the path by `dias_p`: 30 equals Amortizacion and skips the date
// control, 15 lets it run if the switch is set.
Loan Monthly(Ymd last_deduction, Ymd period_end, double dias_p) {
  Loan l;
  l.Amortizacion = 30;
  l.F_Ult_Dscto = last_deduction;
  l.F_Ini = Ymd{period_end.year, period_end.month, 1};
  l.F_Fin = period_end;
  l.dias_p = dias_p;
  return l;
}

// 15 January plus 30 days is 14 February, past the control date of 31 January. So NVAAMO stays 0
// and the line ends in 0, not paid.
TEST_F(DueControlTest, JanuaryPeriodBeforeTheNextInstallmentIsNotDue) {
  SetVariable("Msp:CtlPag", "K001", "S");
  Settle(Monthly({2026, 1, 15}, {2026, 1, 31}, 15));
  EXPECT_FALSE(Due());
  EXPECT_EQ(DueLines(),
            (std::vector<std::string>{
                " Loc:CtlPag S MSP:EMPLEADO E001 CMP:Cpto_I  Prestamo L-1 tnm:dias_p 15",
                " FPAGAR$ 14.02.2026 FCTCTL$ 31.01.2026 MSPF_Ult_Dscto$ 15.01.2026",
                " FPAGAR$ 14.02.2026 FCTCTL$ 31.01.2026 MSPF_Ult_Dscto$ 15.01.2026 MSPAmortizacion$ 30"
                " NVAAMO$ 0 CPR:F_Fin 31.01.2026 DiasExc# 0 0-No se paga, 1-si se paga 0",
            }));
}

// 14 February is reached by a period ending on the 15th. The due date then moves to the control
// date, and NVAAMO becomes the days from 15 January to 15 February, 31.
TEST_F(DueControlTest, PeriodReachingTheNextInstallmentIsDueAndMovesIt) {
  SetVariable("Msp:CtlPag", "K001", "S");
  Settle(Monthly({2026, 1, 15}, {2026, 2, 15}, 15));
  EXPECT_TRUE(Due());
  ASSERT_EQ(DueLines().size(), 3u);
  EXPECT_EQ(DueLines()[2],
            " FPAGAR$ 15.02.2026 FCTCTL$ 15.02.2026 MSPF_Ult_Dscto$ 15.01.2026 MSPAmortizacion$ 30"
            " NVAAMO$ 31 CPR:F_Fin 15.02.2026 DiasExc# 0 0-No se paga, 1-si se paga 1");
}

struct FebruaryCase {
  const char* name;
  Ymd last_deduction;
  Ymd period_end;
  bool due;
  const char* decision_line;
};

// A period ending on 28 or 29 February gains the days missing to 30, shown as DiasExc. In 2026, 30
// January plus 30 days is 1 March; the end of 28 February plus 2 gives 2 March, so the loan is
// due, with NVAAMO 31. On 27 February nothing is added, and 28 February is not reached.
TEST_F(DueControlTest, FebruaryEndsCountAsIfFebruaryHad30Days) {
  const FebruaryCase cases[] = {
      {"28 February, common year: due only by the rule",
       {2026, 1, 30},
       {2026, 2, 28},
       true,
       " FPAGAR$ 02.03.2026 FCTCTL$ 02.03.2026 MSPF_Ult_Dscto$ 30.01.2026 MSPAmortizacion$ 30 NVAAMO$ 31"
       " CPR:F_Fin 28.02.2026 DiasExc# 2 0-No se paga, 1-si se paga 1"},
      {"29 February, leap year",
       {2024, 1, 31},
       {2024, 2, 29},
       true,
       " FPAGAR$ 01.03.2024 FCTCTL$ 01.03.2024 MSPF_Ult_Dscto$ 31.01.2024 MSPAmortizacion$ 30 NVAAMO$ 30"
       " CPR:F_Fin 29.02.2024 DiasExc# 1 0-No se paga, 1-si se paga 1"},
      {"28 February, leap year",
       {2024, 1, 31},
       {2024, 2, 28},
       true,
       " FPAGAR$ 01.03.2024 FCTCTL$ 01.03.2024 MSPF_Ult_Dscto$ 31.01.2024 MSPAmortizacion$ 30 NVAAMO$ 30"
       " CPR:F_Fin 28.02.2024 DiasExc# 2 0-No se paga, 1-si se paga 1"},
      {"27 February earns nothing",
       {2026, 1, 29},
       {2026, 2, 27},
       false,
       " FPAGAR$ 28.02.2026 FCTCTL$ 27.02.2026 MSPF_Ult_Dscto$ 29.01.2026 MSPAmortizacion$ 30 NVAAMO$ 0"
       " CPR:F_Fin 27.02.2026 DiasExc# 0 0-No se paga, 1-si se paga 0"},
      {"30 April earns nothing",
       {2026, 4, 1},
       {2026, 4, 30},
       false,
       " FPAGAR$ 01.05.2026 FCTCTL$ 30.04.2026 MSPF_Ult_Dscto$ 01.04.2026 MSPAmortizacion$ 30 NVAAMO$ 0"
       " CPR:F_Fin 30.04.2026 DiasExc# 0 0-No se paga, 1-si se paga 0"},
  };
  SetVariable("Msp:CtlPag", "K001", "S");
  for (const FebruaryCase& c : cases) {
    Settle(Monthly(c.last_deduction, c.period_end, 15));
    EXPECT_EQ(Due(), c.due) << c.name;
    // Fatal, because the next line reads the third entry, which would not exist if the control had
    // been skipped.
    ASSERT_EQ(DueLines().size(), 3u) << c.name;
    EXPECT_EQ(DueLines()[2], c.decision_line) << c.name;
  }
}

TEST_F(DueControlTest, BoundaryAtTheControlDate) {
  SetVariable("Msp:CtlPag", "K001", "S");
  // A due date equal to the control date counts as due; one day later, in the second loan, it does
  // not.
  Settle(Monthly({2026, 5, 31}, {2026, 6, 30}, 15));  // FPAGAR 30 June = FCTCTL
  EXPECT_TRUE(Due());
  EXPECT_NE(DueLines()[2].find(" FPAGAR$ 30.06.2026 FCTCTL$ 30.06.2026 "), std::string::npos);
  EXPECT_NE(DueLines()[2].find(" NVAAMO$ 30 "), std::string::npos);
  Settle(Monthly({2026, 6, 1}, {2026, 6, 30}, 15));  // FPAGAR 1 July
  EXPECT_FALSE(Due());
}

struct SwitchCase {
  const char* name;
  const char* ctlpag;
  double dias_p;
  bool control_runs;
};

TEST_F(DueControlTest, DateControlRunsOnlyForSWhenDaysDiffer) {
  // The switch is cut to four characters and its trailing spaces dropped before it is compared
  // with S in either case. So "S   X" becomes S, while " S" and "SI" do not match.
  const SwitchCase cases[] = {
      {"equal days skip the control", "S", 30, false},
      {"empty switch", "", 15, false},
      {"N", "N", 15, false},
      {"lower-case s", "s", 15, true},
      {"S with trailing spaces", "S  ", 15, true},
      {"S after a leading space", " S", 15, false},
      {"longer text cut to four first", "S   X", 15, true},
      {"SI", "SI", 15, false},
  };
  // Not due if the control runs: the next installment is after the period.
  for (const SwitchCase& c : cases) {
    SetVariable("Msp:CtlPag", "K001", c.ctlpag);
    Loan l = Monthly({2026, 6, 20}, {2026, 6, 30}, c.dias_p);
    Settle(l);
    // The shortcut posts the installment and the control refuses it, so the rows tell which of the
    // two was taken.
    EXPECT_EQ(Due(), !c.control_runs) << c.name;
    // The line with the inputs is written either way; the two lines with dates come from the
    // control alone.
    EXPECT_EQ(DueLines().size(), c.control_runs ? 3u : 1u) << c.name;
  }
}

TEST_F(DueControlTest, LoanDateStandsInForAMissingLastDeduction) {
  SetVariable("Msp:CtlPag", "K001", "S");
  Loan l = Monthly({2026, 1, 1}, {2026, 2, 15}, 15);
  // Removes the date Monthly was given, so the loan date of 15 January is counted from instead. It
  // also appears in the trace under MSPF_Ult_Dscto.
  l.F_Ult_Dscto.reset();
  l.F_Prestamo = Ymd{2026, 1, 15};
  Settle(l);
  EXPECT_TRUE(Due());
  EXPECT_EQ(DueLines()[1], " FPAGAR$ 14.02.2026 FCTCTL$ 15.02.2026 MSPF_Ult_Dscto$ 15.01.2026");
}

// With neither date the count starts at 0, so the due date is day 30, long before any real period
// end, and the loan is due.
TEST_F(DueControlTest, NoDatesAtAllCountFromDayNumberZero) {
  SetVariable("Msp:CtlPag", "K001", "S");
  Loan l = Monthly({2026, 1, 1}, {2026, 2, 15}, 15);
  l.F_Ult_Dscto.reset();
  l.F_Prestamo.reset();
  Settle(l);
  EXPECT_TRUE(Due()) << "FPAGAR is the installment days themselves";
  // Day 30 of the count is 30 January of year 0; no date shows empty.
  EXPECT_EQ(DueLines()[1], " FPAGAR$ 30.01.0000 FCTCTL$ 15.02.2026 MSPF_Ult_Dscto$");
}

TEST_F(DueControlTest, FirstLineShowsTheFieldsAsTheyAre) {
  Loan l;
  l.EMPLEADO = "E 7  ";
  l.Prestamo = "P-9   ";
  l.Cpto_I = "I1 ";
  l.dias_p = 29.5;
  SetVariable("Msp:CtlPag", "K001", "s  ");
  Settle(l);
  ASSERT_FALSE(DueLines().empty());
  // The spaces matter here: EMPLEADO and Cpto_I keep their trailing ones, two and one, while the
  // switch and Prestamo are shown without theirs.
  EXPECT_EQ(DueLines()[0], " Loc:CtlPag s MSP:EMPLEADO E 7   CMP:Cpto_I I1  Prestamo P-9 tnm:dias_p 29.5");
}

// The same dates are due by the February rule when the period end is 28 February. Without that end
// there is no control date to reach 1 March and no days are added, so both dates print empty and
// nothing is paid.
TEST_F(DueControlTest, PeriodEndWithoutADateEarnsNoFebruaryDays) {
  SetVariable("Msp:CtlPag", "K001", "S");
  Loan l = Monthly({2026, 1, 30}, {2026, 2, 28}, 15);
  l.F_Fin.reset();
  Settle(l);
  EXPECT_FALSE(Due());
  ASSERT_EQ(DueLines().size(), 3u);
  EXPECT_EQ(DueLines()[2],
            " FPAGAR$ 01.03.2026 FCTCTL$  MSPF_Ult_Dscto$ 30.01.2026 MSPAmortizacion$ 30 NVAAMO$ 0"
            " CPR:F_Fin  DiasExc# 0 0-No se paga, 1-si se paga 0");
}

}  // namespace
}  // namespace dorva::testing
