// The interest step: its gate and method choice, interest by elapsed days
// and normal interest for the period, through DORVA.
#include <gtest/gtest.h>

#include "tests/standin_fixture.h"

namespace dorva::testing {
namespace {

// Runs loans through the whole settlement and judges the interest step by what comes out: posted
// rows, trace lines, the order of service calls and the fields written back to the loan record. A
// test starts from WithInterest, overrides the fields it is about, sets variables for the
// switches, and calls Settle before it looks at the results. Many tests settle several loans in a
// loop; the expected rows and lines are those of the latest settlement, while a variable keeps its
// value until it is set again. The interest amounts also show in the capital row, because interest
// is taken out of the installment.
class InterestTest : public StandinTest {
 protected:
  // A due loan (days paid equal the installment days) with an interest
  // concept, on a period of `first`..`last`.
  static Loan WithInterest(Ymd first, Ymd last, double days_paid) {
    Loan l;
    l.Cpto_I = "I001";
    l.F_Ini = first;
    l.F_Fin = last;
    l.dias_p = days_paid;
    // The fraction is dropped, so 30.9 days paid go with 30 installment days. Tests that need the
    // two to differ set Amortizacion afterwards.
    l.Amortizacion = static_cast<std::int32_t>(days_paid);
    return l;
  }
  // The prefix must match from the first character, and most trace lines begin with a space, which
  // belongs in the prefix.
  std::vector<std::string> Lines(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& l : TraceLines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  // Reads the date back from the record without zero padding: "10.1.2026" here is "10.01.2026" in
  // a trace.
  static std::string DateField(int offset) {
    const codec::PackedDate d = GetDate(records().msp.data(), offset);
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year);
  }
  // Reads the interest period back from the record after a settlement, to show whether the step
  // changed it.
  static std::int32_t PerI() { return codec::LoadWhole(records().msp.data() + DORVA_MSP_PER_I); }
};

// --- gate and method choice ---

struct GateCase {
  const char* name;
  const char* cpto_i;
  const char* mode;
  // Whether the interest step should go past its gate: it then asks for the method and posts an
  // interest row.
  bool charged;
};

TEST_F(InterestTest, GateNeedsAnInterestConceptAndModeAOrV) {
  const GateCase cases[] = {
      {"mode A", "I001", "A", true},        {"mode V", "I001", "V", true},
      {"blank concept", "  ", "A", false},  {"empty concept", "", "A", false},
      {"lower-case a", "I001", "a", false}, {"lower-case v", "I001", "v", false},
      {"blank mode", "I001", "", false},    {"other mode", "I001", "X", false},
  };
  for (const GateCase& c : cases) {
    Loan l = WithInterest({2026, 6, 1}, {2026, 6, 30}, 30);
    l.Cpto_I = c.cpto_i;
    l.Pag_Interes = c.mode;
    // 31 May plus 30 days is 30 June, the end of the period, so interest is due and the gate alone
    // decides the outcome.
    l.F_Ult_Int = Ymd{2026, 5, 31};
    l.Per_I = 30;
    Settle(l);
    // The first two calls are the driver's own switches, so the method question comes third. The
    // size check keeps the index valid when the gate stays shut.
    const bool asked = ServiceCalls().size() > 2 && ServiceCalls()[2] == "VARCPTGEN:MSP:TpCalcInt";
    EXPECT_EQ(asked, c.charged) << c.name;
    // An open gate gives the interest and the capital row, a closed one the capital row alone.
    EXPECT_EQ(Rows().size(), c.charged ? 2u : 1u) << c.name;
  }
}

struct MethodCase {
  const char* value;
  bool normal;
};

TEST_F(InterestTest, MethodSwitchNSelectsNormalInterest) {
  // Case and trailing spaces are ignored, but a leading space or a longer word selects interest by
  // days, as an empty value does.
  const MethodCase cases[] = {{"N", true},   {"n", true},       {"N   ", true}, {"No", false},
                              {" N", false}, {"NORMAL", false}, {"", false}};
  for (const MethodCase& c : cases) {
    SetVariable("MSP:TpCalcInt", "I001", c.value);
    Settle(WithInterest({2026, 6, 1}, {2026, 6, 30}, 30));
    // The two sequences differ in one call: normal interest also asks for Msp:PerInt, before the
    // first balance.
    const std::vector<std::string> normal = {"VARCPTGEN:Msp:DebugDORVA",
                                             "VARCPTGEN:Msp:CtlPag",
                                             "VARCPTGEN:MSP:TpCalcInt",
                                             "VARCPTGEN:MSP:DebugInt",
                                             "VARCPTGEN:Msp:PerInt",
                                             "O_SLDMSP",
                                             "O_SLDMSP"};
    const std::vector<std::string> by_days = {"VARCPTGEN:Msp:DebugDORVA",
                                              "VARCPTGEN:Msp:CtlPag",
                                              "VARCPTGEN:MSP:TpCalcInt",
                                              "VARCPTGEN:MSP:DebugInt",
                                              "O_SLDMSP",
                                              "O_SLDMSP"};
    EXPECT_EQ(ServiceCalls(), c.normal ? normal : by_days) << '"' << c.value << '"';
    // Both interest variables are asked for with the interest concept, not with the capital
    // concept K001.
    EXPECT_EQ(log().calls[2].args[3], "I001");
    EXPECT_EQ(log().calls[3].args[3], "I001");
  }
}

TEST_F(InterestTest, InterestTraceSwitchReplacesTheDriversFromTheMethodOn) {
  SetVariable("Msp:CtlPag", "K001", "S");
  Loan l = WithInterest({2026, 6, 1}, {2026, 6, 30}, 15);
  // With 15 days paid against 30 installment days the loan is not due by its days alone, so the
  // due control has to look at the dates and writes its trace lines.
  l.Amortizacion = 30;
  l.F_Ult_Dscto = Ymd{2026, 5, 31};
  l.F_Ult_Int = Ymd{2026, 5, 31};
  l.Per_I = 30;

  SetVariable("Msp:DebugDORVA", "K001", "1");
  SetVariable("MSP:DebugInt", "I001", "0");
  Settle(l);
  // The driver's switch is on and the interest switch off. Lines before the method choice appear,
  // and the capital line at the end is already silent, because the interest switch stays in force
  // after the interest step.
  ASSERT_EQ(TraceLines().size(), 3u) << "the due control's lines only";

  SetVariable("Msp:DebugDORVA", "K001", "0");
  SetVariable("MSP:DebugInt", "I001", "1");
  Settle(l);
  // With the switches swapped the due control is silent and the trace runs from the method choice
  // through to the capital posting.
  ASSERT_EQ(TraceLines().size(), 7u) << "method choice, five interest lines, capital";
  EXPECT_EQ(TraceLines()[0], " MSP:EMPLEADO E001 LOC:TpCalcInt");
  EXPECT_EQ(TraceLines()[6].rfind("Calcula Capital Prestamo", 0), 0u);
}

// --- interest by elapsed days ---

TEST_F(InterestTest, NewLoanTakesItsDatesAndWaitsForItsFirstInterestPeriod) {
  SetVariable("MSP:DebugInt", "I001", "1");
  Loan l = WithInterest({2026, 1, 1}, {2026, 1, 31}, 31);
  // The loan has no last interest date, so its own date takes that place, and its interest period
  // of zero becomes 31. 10 January plus 31 days is 10 February, past the period's end on 31
  // January, so no interest is charged.
  l.F_Prestamo = Ymd{2026, 1, 10};
  Settle(l);
  EXPECT_EQ(Rows(), (std::vector<Row>{{"K001", 50000}}));
  // The completed date and period are stored in the record even though no interest was generated.
  EXPECT_EQ(DateField(DORVA_MSP_F_ULT_INT), "10.1.2026");
  EXPECT_EQ(PerI(), 31);
  EXPECT_EQ(TraceLines(),
            (std::vector<std::string>{
                " MSP:EMPLEADO E001 LOC:TpCalcInt",
                " MSP:EMPLEADO E001 SldTtl$ 400000 Saldo$ 400000 CMP:Vlr_I_Exc 0",
                " MSP:EMPLEADO E001 MSP:F_Ult_Int 10.01.2026 MSP:Per_I 31 MSP:F_Ult_Int + MSP:Per_I10.02.2026"
                " CPR:F_Fin 31.01.2026 DiasExc# 0 CPR:F_Fin + DiasExc# 31.01.2026",
                "Calcula Intereses por Dias Prestamo L-1 empleado E001 Intereses No Generados  MSP:F_Ult_Int"
                " 10.01.2026 + MSP:Per_I 31 Mayor que CPR:F_Fin 31.01.2026 +  DiasExc# 0 LOC:TpCalcInt",
                "Calcula Capital Prestamo L-1 empleado E001 saldo$ 400000 CMP:Cpto_K K001 CuotaK$ 50000",
            }));
}

TEST_F(InterestTest, OnlyAnInterestPeriodOfZeroIsCompleted) {
  const struct {
    std::int32_t per_i;
    std::int32_t after;
  } cases[] = {{0, 30}, {-5, -5}, {1, 1}};
  // Zero becomes the 30 days of this loan, while -5 is used as it stands. From 31 May they lead to
  // 30 June and 26 May, neither after the period's end, so interest is generated in every row of
  // the table.
  for (const auto& c : cases) {
    Loan l = WithInterest({2026, 6, 1}, {2026, 6, 30}, 30);
    l.F_Ult_Int = Ymd{2026, 5, 31};
    l.Per_I = c.per_i;
    Settle(l);
    EXPECT_EQ(PerI(), c.after) << c.per_i;
    EXPECT_EQ(Rows().size(), 2u) << c.per_i << ": interest generated";
  }
}

TEST_F(InterestTest, GeneratedInterestIsTracedLineByLine) {
  SetVariable("MSP:DebugInt", "I001", "1");
  SetVariable("MSP:TpCalcInt", "I001", "D");
  Loan l = WithInterest({2026, 1, 1}, {2026, 1, 31}, 31);
  l.Per_I = 15;
  Settle(l);
  // From 10 to 31 January are 21 days: 24 / 100 / 365.25 * 21 is about 0.0137988, times 400000 is
  // 5519.5 and a little more, rounded to 5520. The installment of 50000 leaves 44480 for capital.
  EXPECT_EQ(Rows(), (std::vector<Row>{{"I001", 5520}, {"K001", 44480}}));
  EXPECT_EQ(PerI(), 15);
  // The text is compared byte for byte, including the places where a date follows its label
  // without a space.
  const std::vector<std::string> expected = {
      " MSP:EMPLEADO E001 LOC:TpCalcInt D",
      " MSP:EMPLEADO E001 SldTtl$ 400000 Saldo$ 400000 CMP:Vlr_I_Exc 0",
      " MSP:EMPLEADO E001 MSP:F_Ult_Int 10.01.2026 MSP:Per_I 15 MSP:F_Ult_Int + MSP:Per_I25.01.2026"
      " CPR:F_Fin 31.01.2026 DiasExc# 0 CPR:F_Fin + DiasExc# 31.01.2026",
      " DiaInt$ 21 FchFnlInt$ 31.01.2026 MSP:F_Ult_Int10.01.2026 CPR:F_Fin 31.01.2026 CPR:F_Ini 01.01.2026"
      " DiaPrd# 31",
      " MSP:EMPLEADO E001 PrcInt$ 0.013798767967145789 MSP:I 24 DiaAno$ 365.25 DiaInt$ 21 MSP:Pag_Interes A"
      " CuotaK$ 50000",
      " MSP:EMPLEADO E001 VlrInt$ 5520 SldTtl$ 400000 PrcInt$ 0.013798767967145789",
      "Calcula Capital Prestamo L-1 empleado E001 saldo$ 400000 CMP:Cpto_K K001 CuotaK$ 44480",
  };
  EXPECT_EQ(TraceLines(), expected);
}

// One loan per row, judged by whether a rate line appears and which days it shows. rate_line_days
// is null where no interest is expected and must not be read then.
struct DaysCase {
  const char* name;
  Ymd last_interest;
  std::int32_t per_i;
  Ymd first;
  Ymd last;
  double days_paid;
  const char* tp_ano;
  bool generated;
  const char* rate_line_days;  // " DiaAno$ ... DiaInt$ n" of the rate's trace line
};

TEST_F(InterestTest, DaysOfInterestOnEitherBasis) {
  // 31 January plus 30 days is 2 March. A period that ends on 28 February is stretched by two days
  // to reach it, but not to 3 March, and one that ends on 27 February is not stretched. On 30/360
  // a day 31 counts as 31, so 31 January to 28 February is 30 + 28 - 31 = 27 days. Any basis but
  // an upper-case J is 30/360 in this table.
  const DaysCase cases[] = {
      {"February end stretched: generated",
       {2026, 1, 31},
       30,
       {2026, 2, 1},
       {2026, 2, 28},
       28,
       "J",
       true,
       " DiaAno$ 365.25 DiaInt$ 28 "},
      {"February on 30/360",
       {2026, 1, 31},
       30,
       {2026, 2, 1},
       {2026, 2, 28},
       28,
       "X",
       true,
       " DiaAno$ 360 DiaInt$ 27 "},
      {"one day more: not generated",
       {2026, 1, 31},
       31,
       {2026, 2, 1},
       {2026, 2, 28},
       28,
       "J",
       false,
       nullptr},
      {"27 February earns nothing", {2026, 1, 31}, 30, {2026, 2, 1}, {2026, 2, 27}, 27, "J", false, nullptr},
      {"lower-case j is 30/360",
       {2025, 12, 15},
       30,
       {2026, 1, 1},
       {2026, 1, 15},
       15,
       "j",
       true,
       " DiaAno$ 360 DiaInt$ 30 "},
      {"30/360 up to the last day of interest, not the period's end",
       {2026, 5, 31},
       15,
       {2026, 6, 1},
       {2026, 6, 30},
       15,
       "X",
       true,
       " DiaAno$ 360 DiaInt$ 14 "},
  };
  SetVariable("MSP:DebugInt", "I001", "1");
  for (const DaysCase& c : cases) {
    Loan l = WithInterest(c.first, c.last, c.days_paid);
    l.F_Ult_Int = c.last_interest;
    l.Per_I = c.per_i;
    l.Tp_Ano = c.tp_ano;
    Settle(l);
    // The rate line is written only once interest is generated, so its absence shows that the step
    // stopped at the date check.
    const auto rate = Lines(" MSP:EMPLEADO E001 PrcInt$ ");
    ASSERT_EQ(rate.size(), c.generated ? 1u : 0u) << c.name;
    if (c.generated) {
      // The spaces around the expected days are part of the search, so 28 can't match the start of
      // a longer number.
      EXPECT_NE(rate[0].find(c.rate_line_days), std::string::npos) << c.name << ": " << rate[0];
    }
    EXPECT_EQ(Rows().size(), c.generated ? 2u : 1u) << c.name;
  }
}

// Inputs of one loan and the exact rows it must post. A row with a zero amount is not posted, so
// zero interest is expected as a missing I001.
struct AmountCase {
  const char* name;
  double rate;
  const char* tp_ano;
  Ymd last_interest;
  std::int32_t per_i;
  const char* mode;
  double balance;
  double excluded;
  double installment;
  std::vector<Row> rows;
};

TEST_F(InterestTest, InterestByDaysAmounts) {
  // 24 % on 30/360 for 30 days is a rate of 0.02, so 500 earns 10. Mode V takes the installment
  // off the balance first: (500 - 100) * 0.02 is 8. On the calendar basis 30 May to 30 June is 31
  // days, and 900 earns 9.17, rounded to 9. In the half case 440 * 0.0125 is 5.5 and gives 6.
  const AmountCase cases[] = {
      {"24 % on 30/360 for 30 days",
       24,
       "X",
       {2026, 5, 30},
       30,
       "A",
       500,
       0,
       100,
       {{"I001", 10}, {"K001", 90}}},
      {"mode V charges the balance less the installment",
       24,
       "X",
       {2026, 5, 30},
       30,
       "V",
       500,
       0,
       100,
       {{"I001", 8}, {"K001", 92}}},
      {"12 % calendar for 31 days",
       12,
       "J",
       {2026, 5, 30},
       30,
       "A",
       900,
       0,
       100,
       {{"I001", 9}, {"K001", 91}}},
      {"decimal half rounds up", 30, "X", {2026, 6, 15}, 15, "A", 440, 0, 100, {{"I001", 6}, {"K001", 94}}},
      {"excluded amount above the balance", 24, "X", {2026, 5, 30}, 30, "A", 30, 50, 100, {{"K001", 100}}},
  };
  for (const AmountCase& c : cases) {
    Loan l = WithInterest({2026, 6, 1}, {2026, 6, 30}, 30);
    l.I = c.rate;
    l.Tp_Ano = c.tp_ano;
    l.F_Ult_Int = c.last_interest;
    l.Per_I = c.per_i;
    l.Pag_Interes = c.mode;
    l.balance = c.balance;
    l.Vlr_I_Exc = c.excluded;
    l.Cuota = c.installment;
    Settle(l);
    EXPECT_EQ(Rows(), c.rows) << c.name;
  }
}

TEST_F(InterestTest, BalanceIsRoundedToWholeUnitsBeforeInterest) {
  SetVariable("MSP:DebugInt", "I001", "1");
  // The excluded amount comes off before the rounding: 10 - 0.4 is 9.6 and 10 - 0.5 is 9.5, and
  // both give 10. Halves go away from zero, -10.5 to -11. Interest by days also traces the
  // unrounded balance, normal interest doesn't.
  const struct {
    const char* method;  // MSP:TpCalcInt
    double saldo;
    double excluded;
    const char* line;
  } cases[] = {
      {"D", 10.5, 0, " MSP:EMPLEADO E001 SldTtl$ 11 Saldo$ 10.5 CMP:Vlr_I_Exc 0"},
      {"D", 10.4, 0, " MSP:EMPLEADO E001 SldTtl$ 10 Saldo$ 10.4 CMP:Vlr_I_Exc 0"},
      {"D", -10.5, 0, " MSP:EMPLEADO E001 SldTtl$ -11 Saldo$ -10.5 CMP:Vlr_I_Exc 0"},
      {"D", 10, 0.4, " MSP:EMPLEADO E001 SldTtl$ 10 Saldo$ 10 CMP:Vlr_I_Exc 0.4"},
      {"N", 10.5, 0, " MSP:EMPLEADO E001 SldTtl$ 11 CMP:Vlr_I_Exc 0"},
      {"N", 10.4, 0, " MSP:EMPLEADO E001 SldTtl$ 10 CMP:Vlr_I_Exc 0"},
      {"N", 10, 0.5, " MSP:EMPLEADO E001 SldTtl$ 10 CMP:Vlr_I_Exc 0.5"},
  };
  for (const auto& c : cases) {
    SetVariable("MSP:TpCalcInt", "I001", c.method);
    Loan l = WithInterest({2026, 6, 1}, {2026, 6, 30}, 30);
    l.F_Ult_Int = Ymd{2026, 5, 30};
    l.Per_I = 30;
    l.balance = c.saldo;
    l.Vlr_I_Exc = c.excluded;
    Settle(l);
    // The amounts are on the second line, after the method choice; the size is asserted first so
    // that the index is valid.
    ASSERT_GE(TraceLines().size(), 2u);
    EXPECT_EQ(TraceLines()[1], c.line) << c.method;
  }
}

TEST_F(InterestTest, NegativeProductIsTracedAndFlooredAtZero) {
  SetVariable("MSP:DebugInt", "I001", "1");
  Loan l = WithInterest({2026, 6, 1}, {2026, 6, 30}, 30);
  l.F_Ult_Int = Ymd{2026, 5, 30};
  l.Per_I = 30;
  l.Tp_Ano = "X";
  // 30 less the excluded 80 is -50, and at 0.02 the product is -1.
  l.balance = 30;
  l.Vlr_I_Exc = 80;
  Settle(l);
  // The floor at zero keeps the negative interest from raising the capital part: the whole
  // installment of 50000 goes to K001.
  EXPECT_EQ(Rows(), (std::vector<Row>{{"K001", 50000}}));
  const auto interest = Lines(" MSP:EMPLEADO E001 VlrInt$ ");
  ASSERT_EQ(interest.size(), 1u);
  // The trace line is written before the floor is applied, so it shows -1 although no interest row
  // is posted.
  EXPECT_EQ(interest[0], " MSP:EMPLEADO E001 VlrInt$ -1 SldTtl$ -50 PrcInt$ 0.02");
}

TEST_F(InterestTest, DaysPaidShortOfThePeriodEndTheInterestEarly) {
  // Period 1-31 January with 15 days paid: interest ends on 15 January,
  // before the last interest date of 20 January: -5 days, no interest.
  SetVariable("MSP:DebugInt", "I001", "1");
  Loan l = WithInterest({2026, 1, 1}, {2026, 1, 31}, 15);
  // 20 January plus 10 days is 30 January, inside the period, so the date check lets the loan
  // through and the negative day count comes from the days paid alone.
  l.F_Ult_Int = Ymd{2026, 1, 20};
  l.Per_I = 10;
  Settle(l);
  EXPECT_EQ(Rows(), (std::vector<Row>{{"K001", 50000}}));
  const auto days = Lines(" DiaInt$ ");
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(
      days[0],
      " DiaInt$ -5 FchFnlInt$ 15.01.2026 MSP:F_Ult_Int20.01.2026 CPR:F_Fin 31.01.2026 CPR:F_Ini 01.01.2026"
      " DiaPrd# 15");
}

TEST_F(InterestTest, DaysPaidCapTheCountedDays) {
  // Interest ends on the first day plus the whole days paid, less one: 30.9 counts as 30 and ends
  // on 30 January, and 0 ends on 31 December, the day before the period.
  const struct {
    double days_paid;
    const char* end;
    const char* days;
  } cases[] = {{30, "30.01.2026", "30"},
               {30.9, "30.01.2026", "30"},
               {31, "31.01.2026", "31"},
               {31.5, "31.01.2026", "31"},
               {0, "31.12.2025", "0"}};
  SetVariable("MSP:DebugInt", "I001", "1");
  for (const auto& c : cases) {
    Loan l = WithInterest({2026, 1, 1}, {2026, 1, 31}, c.days_paid);
    l.Amortizacion = 99;  // due without the date control
    // An old last interest date with a period of one day passes the date check in each case, so
    // the days line is written even for no days paid.
    l.F_Ult_Int = Ymd{2025, 12, 1};
    l.Per_I = 1;
    Settle(l);
    const auto days = Lines(" DiaInt$ ");
    ASSERT_EQ(days.size(), 1u) << c.days_paid;
    EXPECT_NE(days[0].find(std::string(" FchFnlInt$ ") + c.end + " "), std::string::npos) << days[0];
    // The period days stand at the end of the line, so no space follows them in the search.
    EXPECT_NE(days[0].find(std::string(" DiaPrd# ") + c.days), std::string::npos) << days[0];
  }
}

// --- normal interest for the period ---

struct NormalCase {
  const char* name;
  double rate;
  const char* tp_ano;
  const char* mode;
  double balance;
  double excluded;
  // The installment before the bound is applied; some rows make it zero or negative on purpose.
  double installment;
  std::vector<Row> rows;
};

// Normal interest first limits the installment to the balance plus the interest, then in mode V
// takes off the interest on the capital part. What the installment can't cover is posted as a
// positive amount under KN01 instead of K001.
TEST_F(InterestTest, NormalInterestAmountsBoundAndModeV) {
  // Mode V on 900 at 0.02: interest 18, capital part 300 - 18 = 282, reduction 5.64, leaving 12.
  // With an installment of 5 at 0.03 the interest is 27 and the capital part -22, so the reduction
  // is negative and raises the interest to 28. An installment of zero or less skips this step.
  // With 30 less 50 excluded the bound is -20, which is posted as 20 under KN01.
  const NormalCase cases[] = {
      {"mode A", 24, "X", "A", 900, 0, 300, {{"I001", 18}, {"K001", 282}}},
      {"mode V takes off the interest on the capital part",
       24,
       "X",
       "V",
       900,
       0,
       300,
       {{"I001", 12}, {"K001", 288}}},
      {"calendar basis", 12, "J", "A", 900, 0, 300, {{"I001", 9}, {"K001", 291}}},
      {"bound lowers the installment", 24, "X", "A", 500, 0, 600, {{"I001", 10}, {"K001", 500}}},
      {"bound then mode V leaves no interest", 24, "X", "V", 500, 0, 600, {{"K001", 510}}},
      {"installment equal to the bound", 24, "X", "A", 500, 0, 510, {{"I001", 10}, {"K001", 500}}},
      {"installment between balance and balance plus interest stays",
       24,
       "X",
       "A",
       500,
       0,
       505,
       {{"I001", 10}, {"K001", 495}}},
      {"mode V raises the interest of a small installment",
       36,
       "X",
       "V",
       900,
       0,
       5,
       {{"I001", 28}, {"KN01", 23}}},
      {"mode V without an installment: no reduction", 36, "X", "V", 900, 0, 0, {{"I001", 27}, {"KN01", 27}}},
      {"mode V with a negative installment: no reduction",
       36,
       "X",
       "V",
       900,
       0,
       -100,
       {{"I001", 27}, {"KN01", 127}}},
      {"negative balance lowers the installment below zero", 24, "X", "A", 30, 50, 300, {{"KN01", 20}}},
      {"same in mode V", 24, "X", "V", 30, 50, 300, {{"KN01", 20}}},
  };
  SetVariable("MSP:TpCalcInt", "I001", "N");
  for (const NormalCase& c : cases) {
    Loan l = WithInterest({2026, 6, 1}, {2026, 6, 30}, 30);
    l.I = c.rate;
    l.Tp_Ano = c.tp_ano;
    l.Pag_Interes = c.mode;
    l.balance = c.balance;
    l.Vlr_I_Exc = c.excluded;
    l.Cuota = c.installment;
    // The calendar rows need a month of 31 days, so the period, the days paid and the installment
    // days move together; the loan stays due because the last two remain equal.
    if (std::string_view(c.tp_ano) == "J") {
      l.F_Ini = Ymd{2026, 1, 1};
      l.F_Fin = Ymd{2026, 1, 31};
      l.dias_p = l.Amortizacion = 31;
    }
    Settle(l);
    EXPECT_EQ(Rows(), c.rows) << c.name;
  }
}

TEST_F(InterestTest, NormalInterestTrace) {
  // The trailing space doesn't stop the value from selecting normal interest.
  SetVariable("MSP:TpCalcInt", "I001", "n ");
  SetVariable("MSP:DebugInt", "I001", "1");
  Loan l = WithInterest({2026, 6, 1}, {2026, 6, 30}, 30);
  // The trailing spaces of the employee show which lines keep them: those that begin with
  // MSP:EMPLEADO do, the two Calcula lines drop them.
  l.EMPLEADO = "E001  ";
  l.Tp_Ano = "X";
  l.Pag_Interes = "V";
  l.balance = 900;
  l.Cuota = 300;
  Settle(l);
  // Interest stands at 18 until mode V is applied; 18 - 282 * 0.02 is 12.36, so the summary line
  // shows 12 and capital gets 288. The last interest date is empty and leaves only its label.
  EXPECT_EQ(TraceLines(),
            (std::vector<std::string>{
                " MSP:EMPLEADO E001   LOC:TpCalcInt n",
                " MSP:EMPLEADO E001   SldTtl$ 900 CMP:Vlr_I_Exc 0",
                " MSP:EMPLEADO E001   PrcInt$ 0.02 MSP:I 24 DiaAno$ 360 DiaInt$ 30",
                " MSP:EMPLEADO E001   VlrInt$ 18 SldTtl$ 900 PrcInt$ 0.02",
                " MSP:EMPLEADO E001   CuotaK$ 300 SldTtl$ 900 VlrInt$ 18",
                " MSP:EMPLEADO E001   CuotaK$ 300 VlrInt$ 18 PrcInt$ 0.02",
                "Calcula Intereses Normal Prestamo L-1 empleado E001 MSP:F_Ult_Int  PrcInt$ 0.02"
                " CPR:F_Fin 30.06.2026 VlrInt$ 12 LOC:TpCalcInt n  DiaPrd# 30",
                "Calcula Capital Prestamo L-1 empleado E001 saldo$ 900 CMP:Cpto_K K001 CuotaK$ 288",
            }));
  // Interest by days fills in an empty last interest date; normal interest must leave the field as
  // it was.
  EXPECT_EQ(GetDate(records().msp.data(), DORVA_MSP_F_ULT_INT), codec::PackedDate{})
      << "nothing written back";
}

// One unit of interest a day lets the interest row show directly how many days were counted.
struct PeriodDaysCase {
  const char* name;
  const char* per_int;
  std::int32_t installment_days;
  double days_paid;
  double interest;  // 36 % on 30/360 of 1000: one unit a day
};

TEST_F(InterestTest, NormalInterestDays) {
  // Without P the days are those paid, cut to whole days and at most those of the period: 30.9
  // gives 30 and 31.5 gives 31. P takes the installment days with no such cap, so 45 counts in a
  // month of 31. Trailing spaces and case don't matter, but a leading space or a longer word is
  // not P.
  const PeriodDaysCase cases[] = {
      {"period days capped at days paid", "", 30, 30, 30},
      {"30.9 days paid", "", 30, 30.9, 30},
      {"31 days paid", "", 30, 31, 31},
      {"31.5 days paid", "", 30, 31.5, 31},
      {"no days paid", "", 30, 0, 0},
      {"P takes the installment days", "P", 15, 30, 15},
      {"lower-case p", "p", 15, 30, 15},
      {"P with trailing spaces", "P  ", 45, 30, 45},
      {"P after a space", " P", 15, 30, 30},
      {"a word beginning with P", "PERIODO", 15, 30, 30},
  };
  SetVariable("MSP:TpCalcInt", "I001", "N");
  for (const PeriodDaysCase& c : cases) {
    // This switch is asked for with the capital concept, unlike the method switch above, which
    // goes by the interest concept.
    SetVariable("Msp:PerInt", "K001", c.per_int);
    Loan l = WithInterest({2026, 1, 1}, {2026, 1, 31}, c.days_paid);
    l.Amortizacion = c.installment_days;
    l.I = 36;
    l.Tp_Ano = "X";
    l.balance = 1000;
    l.Cuota = 500;
    Settle(l);
    // With no days there is no interest row at all, and the whole installment of 500 goes to
    // capital.
    const std::vector<Row> expected = c.interest > 0
                                          ? std::vector<Row>{{"I001", c.interest}, {"K001", 500 - c.interest}}
                                          : std::vector<Row>{{"K001", 500}};
    EXPECT_EQ(Rows(), expected) << c.name;
  }
}

}  // namespace
}  // namespace dorva::testing
