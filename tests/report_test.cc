// The report's own rules: exact totals, text escaped where it lands, trace
// lines read back as labelled steps, rows told apart by role.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "explain/trace_steps.h"
#include "host/real_text.h"
#include "report/html_text.h"
#include "report/money_cells.h"
#include "report/row_roles.h"

namespace dorva::report {
namespace {

using explain::CallStep;
using explain::KnownValues;
using explain::ReadTraceLine;
using explain::TraceStep;
using explain::TraceValue;

TEST(DecimalTotal, SumsTheAmountsAsTheirTextShowsThem) {
  struct Case {
    std::vector<double> add;
    std::vector<double> subtract;
    const char* text;
  };
  // Each result has to come from decimal digits. 1e20 with 0.001 needs 24 of them, more than a
  // double holds; equal amounts cancel to "0" with no sign or point. The literal 9007199254740993
  // is 2^53 + 1, which no double has: it becomes 9007199254740992, and four times that is the
  // 36028797018963968 expected.
  const Case cases[] = {
      {{}, {}, "0"},
      {{0.1, 0.2}, {}, "0.3"},  // the doubles sum to 0.30000000000000004
      {{7885, 42115, 12}, {}, "50012"},
      {{21.375, 16.8, 9.375}, {}, "47.55"},
      {{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, {}, "1"},
      {{27660}, {22660}, "5000"},
      {{100}, {100.5}, "-0.5"},
      {{1e20, 0.001}, {}, "100000000000000000000.001"},
      {{1e-7, 2.5e-7}, {}, "0.00000035"},
      {{9007199254740993.0 * 4}, {}, "36028797018963968"},
      {{-12.25}, {}, "-12.25"},
      {{0.5}, {0.5}, "0"},
  };
  for (const Case& c : cases) {
    DecimalTotal t;
    for (double v : c.add) t.Add(v);
    for (double v : c.subtract) t.Subtract(v);
    EXPECT_EQ(t.Text(), c.text);
  }
}

TEST(DecimalTotal, StaysExactOverManyAmountsAndWhenMerged) {
  DecimalTotal a, b;
  // 0.01 has no exact double, so a sum of a million of them kept as a double would drift from
  // 10000.
  for (int i = 0; i < 1000000; ++i) a.Add(0.01);
  // 2^1000 shows every one of its 302 digits, as the CSV does.
  const double big = std::ldexp(1.0, 1000);
  const std::string big_text = host::RealText(big);
  ASSERT_EQ(big_text.size(), 302u);
  // The sum passes through twice the amount before it comes back, so digits carried on the way up
  // have to be borrowed again on the way down.
  b.Add(big);
  b.Add(big);
  b.Subtract(big);
  EXPECT_EQ(a.Text(), "10000");
  b.Add(a);
  // The expected text is built without big arithmetic: the first 297 digits stay, and 10000 is
  // added to the last five as a small number. They are 69376, which gives 79376, so nothing
  // carries into the digits before.
  EXPECT_EQ(b.Text(), big_text.substr(0, 297) + std::to_string(std::stoi(big_text.substr(297)) + 10000));
}

// A total given each amount's text, as the report's pieces add them, holds
// the same exact and rounded sums as one that makes the texts itself, at
// every currency's number of decimals: amounts of a few decimals, of many,
// halves, and ones too large to count in units.
TEST(MoneyTotal, AnAmountAddedWithItsTextAddsAsWithout) {
  std::mt19937_64 rng(20270102);
  std::vector<double> amounts = {0.005,
                                 -0.005,
                                 7.345,
                                 2.675,
                                 0.014852170000000003,
                                 271.55699999999996,
                                 1068.0039,
                                 1e15 + 0.5,
                                 123456789012345.67,
                                 9.999999999,
                                 1e20,
                                 -4503599627370495.5,
                                 0,
                                 0.1};
  for (int i = 0; i < 20000; ++i) {
    // Whole units from -5e13 up to 5e13, divided below by a power of ten from 1 to 1e12: from
    // large whole amounts to small ones with up to twelve decimals.
    const auto units = static_cast<std::int64_t>(rng() % 100000000000000ULL) - 50000000000000LL;
    amounts.push_back(static_cast<double>(units) / std::pow(10.0, static_cast<int>(rng() % 13)));
    // The division by 30 leaves amounts whose shortest text often runs to some 17 digits, the case
    // of "many decimals".
    amounts.push_back(static_cast<double>(units % 100000) * 0.01 * 1.2 / 30);
  }
  for (int decimals = 0; decimals <= 9; ++decimals) {
    // New totals for each number of decimals, since a rounded sum only has meaning when all of its
    // amounts were rounded to the same place.
    MoneyTotal made, given;
    for (const double v : amounts) {
      made.Add(v, decimals);
      given.Add(v, host::RealText(v), decimals);
      // Compared after each amount, so the failure names the one that made the two sums part; a
      // check at the end could also miss two errors that cancel.
      ASSERT_EQ(given.rounded.Text(), made.rounded.Text()) << v << " at " << decimals;
    }
    EXPECT_EQ(given.exact.Text(), made.exact.Text()) << decimals;
  }
}

// One amount alone is its text in the CSV, whichever road it takes: whole,
// a few decimals, or the text itself, made here or given.
TEST(DecimalTotal, OneAmountIsItsCsvText) {
  std::mt19937_64 rng(20260630);
  // An ASSERT in the lambda leaves the lambda only, so the loops below go on to their next amounts
  // after a failure.
  auto check = [](double v) {
    DecimalTotal t;
    t.Add(v);
    ASSERT_EQ(t.Text(), host::RealText(v)) << v;
    // Given its text, as the report's pieces add it: the same.
    DecimalTotal given;
    given.Add(v, host::RealText(v));
    ASSERT_EQ(given.Text(), host::RealText(v)) << v;
  };
  for (int i = 0; i < 200000; ++i) {
    const auto units = static_cast<std::int64_t>(rng() % 100000000000000ULL) - 50000000000000LL;
    const int decimals = static_cast<int>(rng() % 13);
    check(static_cast<double>(units) / std::pow(10.0, decimals));
    check(static_cast<double>(units % 100000) * 0.01 * 1.2 / 30);  // premiums and the like
    double bits;
    const std::uint64_t pattern = rng();
    // Random bits taken as a double reach every magnitude, from subnormals to about 1.8e308;
    // copying the bytes keeps the pattern as it is, where a cast would convert the number. NaN and
    // the infinities are left out, having no decimal digits to add.
    std::memcpy(&bits, &pattern, sizeof bits);
    if (std::isfinite(bits)) check(bits);
  }
  // 4503599627370495.5 is 2^52 - 0.5, the largest double that still has a fraction: from 2^52 on
  // they are whole numbers.
  for (double v : {0.1, 0.3, 1e-9, 1.5e-10, 9.375, 1125899906842.623, 112589990684262.3, 4503599627370495.5})
    check(v);
}

TEST(HtmlText, HostileTextCannotFormMarkup) {
  EXPECT_EQ(Html("<script>alert(\"x\")</script> & 'q'"),
            "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;q&#39;");
  // A control character is shown by its picture, at 0x2400 plus its code: tab, 9, becomes U+2409.
  // The reader sees that it was there, and it does not act as white space.
  EXPECT_EQ(Html("a\tb\x01"), "a\u2409b\u2401");
  EXPECT_EQ(Html("caf\xc3\xa9 \xff\xc3"), "caf\xc3\xa9 \uFFFD\uFFFD");  // a lone and a cut sequence
  // One replacement mark for each byte that is not part of a valid sequence, so three here and not
  // one for the group.
  EXPECT_EQ(Html("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");                // a surrogate is not UTF-8
}

TEST(HtmlText, ScriptDataCannotEndItsElement) {
  std::string out;
  AppendScriptString(out, "</script><!-- \"q\" \\ & \u2028\n\xff");
  EXPECT_EQ(out, R"("\u003c/script\u003e\u003c!-- \"q\" \\ \u0026 \u2028\u000a\ufffd")");
  // With no '<' in the output, neither the end tag nor the start of a comment can appear in it.
  EXPECT_EQ(out.find('<'), std::string::npos);
}

TEST(TraceSteps, EveryLineOfTheJuneTraceReadsAsItsStep) {
  struct Case {
    const char* line;
    CallStep step;
    const char* title;
    std::vector<std::pair<std::string, std::string>> values;
  };
  // The names expected are not always the line's own. The marks '$' and '#' are dropped,
  // "Prestamo" and "empleado" become MSP:Prestamo and MSP:EMPLEADO, and the text "0-No se paga,
  // 1-si se paga" becomes Loc:SePaga. A value may follow its label with no space, as in
  // "MSP:Per_I05.07.2026", and may be empty, as the last LOC:TpCalcInt is.
  const Case cases[] = {
      {" Loc:CtlPag S MSP:EMPLEADO E1012 CMP:Cpto_I I003 Prestamo PL-2025-0777 tnm:dias_p 30",
       CallStep::kDueControl,
       "The due control starts",
       {{"Loc:CtlPag", "S"},
        {"MSP:EMPLEADO", "E1012"},
        {"CMP:Cpto_I", "I003"},
        {"MSP:Prestamo", "PL-2025-0777"},
        {"tnm:dias_p", "30"}}},
      {" FPAGAR$ 20.06.2026 FCTCTL$ 30.06.2026 MSPF_Ult_Dscto$ 05.06.2026",
       CallStep::kDueControl,
       "The dates before the decision",
       {{"FPAGAR", "20.06.2026"}, {"FCTCTL", "30.06.2026"}, {"MSPF_Ult_Dscto", "05.06.2026"}}},
      {" FPAGAR$ 30.06.2026 FCTCTL$ 30.06.2026 MSPF_Ult_Dscto$ 05.06.2026 MSPAmortizacion$ 15 NVAAMO$ 25 "
       "CPR:F_Fin 30.06.2026 DiasExc# 0 0-No se paga, 1-si se paga 1",
       CallStep::kDueControl,
       "The decision",
       {{"FPAGAR", "30.06.2026"},
        {"FCTCTL", "30.06.2026"},
        {"MSPF_Ult_Dscto", "05.06.2026"},
        {"MSPAmortizacion", "15"},
        {"NVAAMO", "25"},
        {"CPR:F_Fin", "30.06.2026"},
        {"DiasExc", "0"},
        {"Loc:SePaga", "1"}}},
      {" MSP:EMPLEADO E1012 LOC:TpCalcInt N",
       CallStep::kMethodChoice,
       "The interest method",
       {{"MSP:EMPLEADO", "E1012"}, {"LOC:TpCalcInt", "N"}}},
      {" MSP:EMPLEADO E1012 SldTtl$ 600000 CMP:Vlr_I_Exc 10000",
       CallStep::kInterest,
       "The balance",
       {{"MSP:EMPLEADO", "E1012"}, {"SldTtl", "600000"}, {"CMP:Vlr_I_Exc", "10000"}}},
      {" MSP:EMPLEADO E1005 SldTtl$ 500000 Saldo$ 500000 CMP:Vlr_I_Exc 0",
       CallStep::kInterest,
       "The balance",
       {{"MSP:EMPLEADO", "E1005"}, {"SldTtl", "500000"}, {"Saldo", "500000"}, {"CMP:Vlr_I_Exc", "0"}}},
      {" MSP:EMPLEADO E1012 PrcInt$ 0.01 MSP:I 24 DiaAno$ 360 DiaInt$ 15",
       CallStep::kInterest,
       "The rate",
       {{"MSP:EMPLEADO", "E1012"}, {"PrcInt", "0.01"}, {"MSP:I", "24"}, {"DiaAno", "360"}, {"DiaInt", "15"}}},
      {" MSP:EMPLEADO E7 PrcInt$ 0.02 MSP:I 24 DiaAno$ 360 DiaInt$ 30 MSP:Pag_Interes A CuotaK$ 500",
       CallStep::kInterest,
       "The rate",
       {{"MSP:EMPLEADO", "E7"},
        {"PrcInt", "0.02"},
        {"MSP:I", "24"},
        {"DiaAno", "360"},
        {"DiaInt", "30"},
        {"MSP:Pag_Interes", "A"},
        {"CuotaK", "500"}}},
      {" MSP:EMPLEADO E7 MSP:F_Ult_Int 05.06.2026 MSP:Per_I 30 MSP:F_Ult_Int + MSP:Per_I05.07.2026 CPR:F_Fin "
       "30.06.2026 DiasExc# 0 CPR:F_Fin + DiasExc# 30.06.2026",
       CallStep::kInterest,
       "The interest dates",
       {{"MSP:EMPLEADO", "E7"},
        {"MSP:F_Ult_Int", "05.06.2026"},
        {"MSP:Per_I", "30"},
        {"MSP:F_Ult_Int + MSP:Per_I", "05.07.2026"},
        {"CPR:F_Fin", "30.06.2026"},
        {"DiasExc", "0"},
        {"CPR:F_Fin + DiasExc", "30.06.2026"}}},
      {"Calcula Intereses por Dias Prestamo PL-1 empleado E7 Intereses No Generados  MSP:F_Ult_Int "
       "05.06.2026 + "
       "MSP:Per_I 30 Mayor que CPR:F_Fin 30.06.2026 +  DiasExc# 0 LOC:TpCalcInt ",
       CallStep::kInterest,
       "Interest not generated in this period",
       {{"MSP:Prestamo", "PL-1"},
        {"MSP:EMPLEADO", "E7"},
        {"MSP:F_Ult_Int", "05.06.2026"},
        {"MSP:Per_I", "30"},
        {"CPR:F_Fin", "30.06.2026"},
        {"DiasExc", "0"},
        {"LOC:TpCalcInt", ""}}},
      {" DiaInt$ 30 FchFnlInt$ 30.06.2026 MSP:F_Ult_Int31.05.2026 CPR:F_Fin 30.06.2026 CPR:F_Ini 01.06.2026 "
       "DiaPrd# 30",
       CallStep::kInterest,
       "The days of interest",
       {{"DiaInt", "30"},
        {"FchFnlInt", "30.06.2026"},
        {"MSP:F_Ult_Int", "31.05.2026"},
        {"CPR:F_Fin", "30.06.2026"},
        {"CPR:F_Ini", "01.06.2026"},
        {"DiaPrd", "30"}}},
      {" MSP:EMPLEADO E1012 CuotaK$ 40000 SldTtl$ 600000 VlrInt$ 6000",
       CallStep::kInterest,
       "The interest, not below 0",
       {{"MSP:EMPLEADO", "E1012"}, {"CuotaK", "40000"}, {"SldTtl", "600000"}, {"VlrInt", "6000"}}},
      {" MSP:EMPLEADO E1012 CuotaK$ 40000 VlrInt$ 6000 PrcInt$ 0.01",
       CallStep::kInterest,
       "The installment, bounded by balance plus interest",
       {{"MSP:EMPLEADO", "E1012"}, {"CuotaK", "40000"}, {"VlrInt", "6000"}, {"PrcInt", "0.01"}}},
      {"Calcula Capital Prestamo PL-2025-0777 empleado E1012 saldo$ 610000 CMP:Cpto_K K003 CuotaK$ 34000",
       CallStep::kCapital,
       "The capital part",
       {{"MSP:Prestamo", "PL-2025-0777"},
        {"MSP:EMPLEADO", "E1012"},
        {"Saldo", "610000"},
        {"CMP:Cpto_K", "K003"},
        {"CuotaK", "34000"}}},
  };
  for (const Case& c : cases) {
    // Puts the trace line into each failure message below, since the checks themselves name only a
    // step or a value.
    SCOPED_TRACE(c.line);
    TraceStep step;
    ASSERT_TRUE(ReadTraceLine(c.line, step));
    EXPECT_EQ(step.step, c.step);
    EXPECT_EQ(step.title, c.title);
    std::vector<std::pair<std::string, std::string>> values;
    for (const TraceValue& v : step.values) {
      values.emplace_back(v.name, v.value);
      // The wording of a meaning is left free, but there has to be one: a label read without an
      // explanation fails here.
      EXPECT_FALSE(v.meaning.empty()) << v.name;
    }
    EXPECT_EQ(values, c.values);
  }
}

TEST(TraceSteps, AnEmployeeCodeHoldingALabelIsTakenWholeWhenKnown) {
  TraceStep step;
  // The employee's code itself holds "SldTtl$ 9". From the labels alone the code could end at "E1"
  // and the balance be read as 9; the known code settles it, and 600000 is the balance.
  const std::string_view line = " MSP:EMPLEADO E1 SldTtl$ 9 SldTtl$ 600000 CMP:Vlr_I_Exc 10000";
  ASSERT_TRUE(ReadTraceLine(line, {"E1 SldTtl$ 9", "L1"}, step));
  EXPECT_EQ(step.values[0].value, "E1 SldTtl$ 9");
  EXPECT_EQ(step.values[1].value, "600000");
  const std::string_view capital =
      "Calcula Capital Prestamo L empleado 1 empleado E saldo$ 5 CMP:Cpto_K K1 CuotaK$ 3";
  // The known employee is padded with spaces and the line has it without them, so the match must
  // ignore trailing spaces. The loan holds the word " empleado ", which otherwise marks where the
  // loan ends.
  ASSERT_TRUE(ReadTraceLine(capital, {"E  ", "L empleado 1"}, step));
  EXPECT_EQ(step.values[0].value, "L empleado 1");
  EXPECT_EQ(step.values[1].value, "E");
}

TEST(TraceSteps, AnUnpaddedEmployeeKeepsItsSpacesAndOtherLinesAreNotForced) {
  TraceStep step;
  ASSERT_TRUE(ReadTraceLine(" MSP:EMPLEADO E1   SldTtl$ 5 CMP:Vlr_I_Exc 0", step));
  // Three spaces stand between the code and the next label. The last one belongs to the label, and
  // the other two stay with the value, as nothing known says they are padding.
  EXPECT_EQ(step.values[0].value, "E1  ");
  EXPECT_FALSE(ReadTraceLine("a line of some other program", step));
  // A good beginning is not enough: one label that is not known and the whole line is refused, so
  // no half-read step is shown.
  EXPECT_FALSE(ReadTraceLine(" MSP:EMPLEADO E1 Unknown$ 5", step));
  EXPECT_FALSE(ReadTraceLine("", step));
}

}  // namespace
}  // namespace dorva::report
