// End-to-end tests of `dorva run`: the built command over the bundled
// examples and small scenarios written by each test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dorva/field_codec.hpp"
#include "scenario/scenario_loader.h"
#include "tests/cli_test_support.h"

namespace dorva::testing {
namespace {

// The bundled examples are read where they lie. Tests that need the scenario under another name or
// in another shape copy its text into their own temporary directory first, so the name in the
// expected messages is the one given on the command line.
const std::string kJune = std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json";
const std::string kFebruary = std::string(DORVA_EXAMPLES_DIR) + "/payroll-february.json";

// The rows of the June example, each checked by hand in examples/README.md.
constexpr char kJuneRows[] =
    "employee,loan,concept,amount\n"
    "E1001,PL-2026-0001,I001,7885\n"
    "E1001,PL-2026-0001,K002,42115\n"
    "E1001,PL-2026-0001,S001,12\n"
    "E1002,PL-2025-0417,I001,12360\n"
    "E1002,PL-2025-0417,K002,287640\n"
    "E1002,PL-2025-0417,S002,10.8\n"
    "E1003,PL-2024-0102,I001,400\n"
    "E1003,PL-2024-0102,K002,20000\n"
    "E1004,PL-2026-0033,I001,27660\n"
    "E1004,PL-2026-0033,KN01,22660\n"
    "E1005,PL-2025-0250,I002,9856\n"
    "E1005,PL-2025-0250,K002,40144\n"
    "E1005,PL-2025-0250,S002,6\n"
    "E1006,PL-2026-0058,I002,6000\n"
    "E1006,PL-2026-0058,K002,34000\n"
    "E1007,PL-2026-0071,K002,25000\n"
    "E1008,PL-2025-0399,I002,1774\n"
    "E1008,PL-2025-0399,K002,18226\n"
    "E1009,AD-2026-0012,K001,10000\n"
    "E1011,PL-2026-0090,I001,37454\n"
    "E1011,PL-2026-0090,K001,62546\n"
    "E1012,PL-2025-0777,I003,6000\n"
    "E1012,PL-2025-0777,K003,34000\n"
    "E1012,PL-2025-0777,S001,9.375\n"
    "E1013,PL-2026-0102,K002,45000\n";

// The trace follows a single loan, E1012's, and its figures lead to that loan's rows in kJuneRows.
// The balance 610000 less the 10000 of CMP:Vlr_I_Exc gives SldTtl$ 600000. A rate of 24 % on a
// 360-day year for 15 days gives PrcInt$ 0.01, so the interest is 6000 (I003), and 40000 less 6000
// leaves 34000 of capital (K003). The comparison is byte for byte, so the leading spaces count
// too.
constexpr char kJuneTrace[] =
    " Loc:CtlPag S MSP:EMPLEADO E1012 CMP:Cpto_I I003 Prestamo PL-2025-0777 tnm:dias_p 30\n"
    " FPAGAR$ 20.06.2026 FCTCTL$ 30.06.2026 MSPF_Ult_Dscto$ 05.06.2026\n"
    " FPAGAR$ 30.06.2026 FCTCTL$ 30.06.2026 MSPF_Ult_Dscto$ 05.06.2026 MSPAmortizacion$ 15 NVAAMO$ 25 "
    "CPR:F_Fin 30.06.2026 DiasExc# 0 0-No se paga, 1-si se paga 1\n"
    " MSP:EMPLEADO E1012 LOC:TpCalcInt N\n"
    " MSP:EMPLEADO E1012 SldTtl$ 600000 CMP:Vlr_I_Exc 10000\n"
    " MSP:EMPLEADO E1012 PrcInt$ 0.01 MSP:I 24 DiaAno$ 360 DiaInt$ 15\n"
    " MSP:EMPLEADO E1012 VlrInt$ 6000 SldTtl$ 600000 PrcInt$ 0.01\n"
    " MSP:EMPLEADO E1012 CuotaK$ 40000 SldTtl$ 600000 VlrInt$ 6000\n"
    " MSP:EMPLEADO E1012 CuotaK$ 40000 VlrInt$ 6000 PrcInt$ 0.01\n"
    "Calcula Intereses Normal Prestamo PL-2025-0777 empleado E1012 MSP:F_Ult_Int 05.06.2026 PrcInt$ 0.01 "
    "CPR:F_Fin 30.06.2026 VlrInt$ 6000 LOC:TpCalcInt N DiaPrd# 15\n"
    "Calcula Capital Prestamo PL-2025-0777 empleado E1012 saldo$ 610000 CMP:Cpto_K K003 CuotaK$ 34000\n";

// Reads one fixed-width text field out of the raw MSP bytes. The offset and the width must be the
// pair of constants of the same field, as nothing here checks them against the size of the image.
std::string Field(const scenario::LoanImage& l, int offset, int width) {
  return std::string(codec::LoadText(l.msp.data() + offset, static_cast<std::size_t>(width)));
}

// Uses EXPECT_TRUE because a fatal ASSERT cannot be used in a function that returns a value. After
// a failed load the caller therefore goes on with whatever the scenario holds, and the recorded
// failure carries the loader's message.
scenario::Scenario Load(const std::string& path) {
  scenario::Scenario s;
  std::string error;
  EXPECT_TRUE(scenario::LoadScenarioFile(path, s, error)) << error;
  return s;
}

TEST(DorvaRun, JuneExamplePostsTheRowsAndTraceWorkedOutByHand) {
  TempDir dir;
  // The rows and the trace go to files, which is why standard output must stay empty further down.
  // A plausibility finding is reported on standard error but does not change the exit status, so
  // status 0 and a message are expected together.
  const Outcome o = RunDorva({"run", kJune, "--output", dir / "rows.csv", "--trace", dir / "trace.txt"}, dir);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadFile(dir / "rows.csv"), kJuneRows);
  EXPECT_EQ(ReadFile(dir / "trace.txt"), kJuneTrace);
  EXPECT_EQ(o.out, "");
  // E1013's insurance concept S009 is left out of the concept file on purpose.
  EXPECT_EQ(o.err, "dorva: " + std::string(kJune) +
                       ": 1 plausibility finding (1 unknown-concept): see dorva check\n");
}

TEST(DorvaRun, ResultsGoToStandardOutputWithoutOutputOption) {
  TempDir dir;
  const Outcome o = RunDorva({"run", kJune}, dir);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, kJuneRows);
  // With no output option, the run must leave nothing in its directory, not even a temporary file.
  EXPECT_EQ(dir.Entries(), std::set<std::string>{});
}

TEST(DorvaRun, FebruaryExampleAppliesTheMonthEndRule) {
  TempDir dir;
  // Here "-" as the output name stands for standard output, so the rows are compared with what the
  // command printed. For E2003 the interest and capital, 6720 and 18280, add up to 25000, as do
  // 6480 and 18520 for E2004, while E2005 has the whole 25000 as capital.
  const Outcome o = RunDorva({"run", kFebruary, "--output", "-"}, dir);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "employee,loan,concept,amount\n"
            "E2001,PL-2025-0810,K001,30000\n"
            "E2003,PL-2025-0700,I002,6720\n"
            "E2003,PL-2025-0700,K002,18280\n"
            "E2003,PL-2025-0700,S001,3.12\n"
            "E2004,PL-2025-0701,I002,6480\n"
            "E2004,PL-2025-0701,K002,18520\n"
            "E2005,PL-2025-0702,K002,25000\n");
}

// --loans-out: every loan as before the run, but for what the module wrote
// back (F_Ult_Int and Per_I of loans that had none); a second run on it
// settles the same and writes back the same file.
TEST(DorvaRun, LoansOutKeepsTheWriteBacksAndRunsAgain) {
  TempDir dir;
  // This first run yields both files that the second run is measured against: the rows, and the
  // loans as they stand after settling.
  const Outcome first =
      RunDorva({"run", kJune, "--output", dir / "rows1.csv", "--loans-out", dir / "after1.json"}, dir);
  ASSERT_EQ(first.status, 0) << first.err;
  const scenario::Scenario before = Load(kJune);
  const scenario::Scenario after = Load(dir / "after1.json");
  // The sizes are asserted rather than expected because the loops below index the second scenario
  // with positions taken from the first. Going on after a mismatch could read past the end.
  ASSERT_EQ(after.loans.size(), before.loans.size());
  EXPECT_EQ(after.cpr, before.cpr);
  EXPECT_EQ(after.tnm, before.tnm);
  EXPECT_EQ(after.concepts, before.concepts);
  ASSERT_EQ(after.variables.size(), before.variables.size());
  for (std::size_t i = 0; i < before.variables.size(); ++i) {
    EXPECT_EQ(after.variables[i].name, before.variables[i].name);
    EXPECT_EQ(after.variables[i].value, before.variables[i].value);
  }

  // One loan's expected write-back. The date is given as day, month, year, so {20, 5, 2026} is 20
  // May 2026.
  struct WriteBack {
    std::string employee;
    codec::PackedDate f_ult_int;
    std::int32_t per_i;
  };
  // Loans of employees not listed here must come back unchanged. A loan is picked by its employee
  // code, so an entry applies to every loan that employee has in the example.
  const std::vector<WriteBack> written = {{"E1006", {20, 5, 2026}, 30}, {"E1007", {5, 6, 2026}, 30}};
  for (std::size_t i = 0; i < before.loans.size(); ++i) {
    const std::string employee = Field(before.loans[i], DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH);
    // The expected image starts as a copy of the loan before the run and gets just the two
    // written-back fields patched in. Comparing the whole MSP image afterwards therefore also
    // catches a change to a field the module should have left alone.
    auto expected = before.loans[i];
    for (const WriteBack& w : written) {
      if (w.employee != employee) continue;
      // The codec writes the value in its stored form straight into the copied bytes, so the
      // comparison below is between encoded images and not between decoded values.
      codec::StoreDate(expected.msp.data() + DORVA_MSP_F_ULT_INT, w.f_ult_int);
      codec::StoreWhole(expected.msp.data() + DORVA_MSP_PER_I, w.per_i);
    }
    EXPECT_EQ(after.loans[i].msp, expected.msp) << employee;
    EXPECT_EQ(after.loans[i].cmp, expected.cmp) << employee;
    EXPECT_EQ(after.loans[i].balance, expected.balance) << employee;
  }

  // The second run starts from the first run's result, where F_Ult_Int and Per_I are already
  // filled in. Equal rows show that the written-back values settle the same as the missing ones
  // did, and equal loan files show that a further run has nothing more to change.
  const Outcome second = RunDorva(
      {"run", dir / "after1.json", "--output", dir / "rows2.csv", "--loans-out", dir / "after2.json"}, dir);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(ReadFile(dir / "rows2.csv"), ReadFile(dir / "rows1.csv"));
  EXPECT_EQ(ReadFile(dir / "after2.json"), ReadFile(dir / "after1.json"));
}

// A small scenario around one loan's MSP and CMP fields.
std::string OneLoan(const std::string& msp, const std::string& cmp) {
  // Both arguments are the members of a JSON object without the braces around them, for example
  // "Cuota":50000, and are pasted in as they are. They must not end in a comma. The balance is
  // fixed at 400000 and the period is June 2026.
  return R"({"period":{"F_Ini":"2026-06-01","F_Fin":"2026-06-30"},)"
         R"("payroll_type":{"dias_p":30,"fac_seg":1,"div_seg":30},"concepts":["K001","I001","S001"],)"
         R"("variables":[{"name":"MSP:TpCalcInt","concept":"I001","value":"N"}],)"
         R"("loans":[{"MSP":{)" +
         msp + R"(},"CMP":{)" + cmp + R"(},"balance":400000}]})";
}

TEST(DorvaRun, ResultFieldsAreQuotedAsCsvAndLoseTrailingSpaces) {
  // The two inputs are JSON string literals with their quotes, while the expected prefix is the
  // CSV text up to and including the comma before the concept. The JSON text "E \"7\"" stands for
  // E "7", which CSV writes with each inner quote doubled and the whole field quoted: "E ""7""".
  struct Case {
    std::string name;
    std::string employee_json;
    std::string loan_json;
    std::string expected_prefix;
  };
  const std::vector<Case> cases = {
      {"plain texts stay bare", R"("E1")", R"("L-1")", "E1,L-1,"},
      {"trailing spaces are removed", R"("E1   ")", R"("L-1  ")", "E1,L-1,"},
      {"leading spaces stay", R"("  E1")", R"("L-1")", "  E1,L-1,"},
      {"a comma is quoted", R"("Doe, J")", R"("L-1")", "\"Doe, J\",L-1,"},
      {"a double quote is doubled", R"("E \"7\"")", R"("L-1")", "\"E \"\"7\"\"\",L-1,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The loan names a capital concept but no interest concept, and the expected result is a
    // single K001 row with the whole Cuota of 50000. That leaves the two text columns as the one
    // thing that differs between the cases.
    WriteFile(dir / "s.json", OneLoan(R"("EMPLEADO":)" + c.employee_json + R"(,"Prestamo":)" + c.loan_json +
                                          R"(,"Amortizacion":30,"Cuota":50000)",
                                      R"("Cpto_K":"K001")"));
    const Outcome o = RunDorva({"run", "s.json"}, dir);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "employee,loan,concept,amount\n" + c.expected_prefix + "K001,50000\n");
  }
}

// O_SLDMSP answers the balance of the loan being settled when its capital
// concept (first 4 characters) and loan number match, trailing spaces
// ignored, even when an earlier loan has the same key.
TEST(DorvaRun, EachLoanIsSettledOnItsOwnBalance) {
  TempDir dir;
  // The fragment ends in an open comma so that a balance can be appended to it. Both loans thus
  // share employee, number and concepts and differ in the balance alone. The spaces after L-1 and
  // the letters after K001 must not get in the way of finding that balance, nor show up in the
  // rows.
  const std::string loan =
      R"({"MSP":{"EMPLEADO":"E1","Prestamo":"L-1  ","Amortizacion":30,"Pag_Interes":"A",)"
      R"("I":24,"Cuota":50000,"Tp_Ano":"C"},"CMP":{"Cpto_K":"K001XY","Cpto_I":"I001"},)";
  WriteFile(dir / "s.json",
            R"({"payroll_type":{"dias_p":30},"period":{"F_Ini":"2026-06-01","F_Fin":"2026-06-30"},)"
            R"("variables":[{"name":"MSP:TpCalcInt","concept":"I001","value":"N"}],"loans":[)" +
                loan + R"("balance":100000},)" + loan + R"("balance":200000}]})");
  // The instalment of 50000 is split as 2000 and 48000 on the balance of 100000, and as 4000 and
  // 46000 on 200000. A balance looked up by key from the first match would give the second loan
  // the first one's figures again.
  const Outcome o = RunDorva({"run", "s.json"}, dir);
  ASSERT_EQ(o.status, 0) << o.err;
  // 24 % on the 360-day year for 30 days is 2 % of the balance.
  EXPECT_EQ(o.out,
            "employee,loan,concept,amount\n"
            "E1,L-1,I001,2000\n"
            "E1,L-1,K001,48000\n"
            "E1,L-1,I001,4000\n"
            "E1,L-1,K001,46000\n");
}

TEST(DorvaRun, VariableValuesGivenAsNumbersAreTakenAsTheirText) {
  struct Case {
    std::string name;
    std::string value;
    // Whether the trace file must have content. The cases equal to one, however they are spelled,
    // turn the trace on, and 0 and 0.5 leave it off.
    bool traced;
  };
  const std::vector<Case> cases = {
      {"an integer", "1", true}, {"a real with a trailing zero", "1.0", true}, {"an exponent", "1e0", true},
      {"zero", "0", false},      {"a fraction below one", "0.5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The value is pasted in without quotes, so the loader meets a JSON number where a variable
    // otherwise has a string. The variable's concept is the loan's own capital concept, K001.
    WriteFile(dir / "s.json", R"({"payroll_type":{"dias_p":30},"variables":[{"name":"Msp:DebugDORVA",)"
                              R"("concept":"K001","value":)" +
                                  c.value +
                                  R"(}],"loans":[{"MSP":{"EMPLEADO":"E1","Prestamo":"L-1","Amortizacion":30,)"
                                  R"("Cuota":50000},"CMP":{"Cpto_K":"K001"},"balance":1}]})");
    const Outcome o = RunDorva({"run", "s.json", "--output", "/dev/null", "--trace", "t.txt"}, dir);
    ASSERT_EQ(o.status, 0) << o.err;
    // The trace file is the one sign of how the value was understood, since the rows go to
    // /dev/null. Its mere presence of content is checked, not its wording.
    EXPECT_EQ(ReadFile(dir / "t.txt").empty(), !c.traced);
  }
}

// Every kind of invalid scenario is refused before the first call: exit 2,
// a message naming the file and the place, and no output file at all.
TEST(DorvaRun, InvalidScenariosAreRefusedWhole) {
  struct Case {
    std::string name;
    // The texts with NUL bytes are built with an explicit length, because a string made from the
    // bare literal would end at the first NUL. The lengths count the NULs: 12 bytes of JSON plus
    // one after it make 13, and a line feed, a space and two NULs before it make 16.
    std::string json;
    // The message without its leading "dorva: ", in the form file:line:column: place: reason. For
    // a bad value the column is that of the value: in the first case 39 bytes come before the
    // date, so it is 40. For an unknown or repeated key it is that of the key, and for missing
    // loans that of the closing brace.
    std::string message;
  };
  // Several values sit just past a limit: 2147483648 is one more than a signed 32-bit integer
  // holds, 1.8e308 is slightly above the largest double, and the long concept codes have 5 bytes
  // where 4 fit. The duplicate variable shows that names are compared without regard to case and
  // concepts without their trailing spaces.
  const std::vector<Case> cases = {
      {"impossible date", R"({"loans":[{},{},{},{"MSP":{"F_Ult_Int":"2026-02-30"}}]})",
       R"(bad.json:1:40: loans[3].MSP.F_Ult_Int: not a real date: "2026-02-30")"},
      {"date not in YYYY-MM-DD form", R"({"loans":[{"MSP":{"F_Prestamo":"2026-6-1"}}]})",
       R"(bad.json:1:32: loans[0].MSP.F_Prestamo: not a date of the form "YYYY-MM-DD": "2026-6-1")"},
      {"year 0", R"({"period":{"F_Ini":"0000-12-31"},"loans":[]})",
       R"(bad.json:1:20: period.F_Ini: not a real date: "0000-12-31")"},
      {"29 February of a common year", R"({"period":{"F_Fin":"2025-02-29"},"loans":[]})",
       R"(bad.json:1:20: period.F_Fin: not a real date: "2025-02-29")"},
      {"unknown key", R"({"loans":[{"MSP":{"Cuotas":1}}]})",
       R"(bad.json:1:19: loans[0].MSP: unknown key "Cuotas")"},
      {"unknown top-level key", R"({"loan":[]})",
       R"(bad.json:1:2: top level: unknown key "loan")"
       "\ndorva: bad.json:1:11: loans: missing: a scenario must list its loans"},
      {"key given twice", R"({"loans":[{"CMP":{"Cpto_K":"K1","Cpto_K":"K2"}}]})",
       "bad.json:1:33: loans[0].CMP.Cpto_K: key given twice"},
      {"text for a real", R"({"loans":[{"MSP":{"Cuota":"50000"}}]})",
       "bad.json:1:27: loans[0].MSP.Cuota: expected a number, found a string"},
      {"null for a text", R"({"loans":[{"MSP":{"Tp_Ano":null}}]})",
       "bad.json:1:28: loans[0].MSP.Tp_Ano: expected a string, found null"},
      {"number for a date", R"({"loans":[{"MSP":{"F_Ult_Dscto":20260601}}]})",
       R"(bad.json:1:33: loans[0].MSP.F_Ult_Dscto: expected a date "YYYY-MM-DD" or null, found a number)"},
      {"object for the loans", R"({"loans":{}})", "bad.json:1:10: loans: expected an array, found an object"},
      {"fraction for a whole", R"({"loans":[{"MSP":{"Amortizacion":30.0}}]})",
       "bad.json:1:34: loans[0].MSP.Amortizacion: not a whole number: 30.0"},
      {"whole beyond 32 bits", R"({"loans":[{"MSP":{"Per_I":2147483648}}]})",
       "bad.json:1:27: loans[0].MSP.Per_I: whole number outside the signed 32-bit range: 2147483648"},
      {"real beyond a double", R"({"loans":[{"balance":1.8e308}]})",
       "bad.json:1:22: loans[0].balance: number too large for a real: 1.8e308"},
      {"text too long", R"({"loans":[{"CMP":{"Cpto_I":"I0001"}}]})",
       R"(bad.json:1:28: loans[0].CMP.Cpto_I: text too long: 5 bytes, at most 4: "I0001")"},
      {"text with a NUL", R"({"loans":[{"MSP":{"Prestamo":"L\u00001"}}]})",
       R"(bad.json:1:30: loans[0].MSP.Prestamo: text holds a control character: "L\u00001")"},
      {"text with a tab", R"({"loans":[{"MSP":{"EMPLEADO":"E\t1"}}]})",
       R"(bad.json:1:30: loans[0].MSP.EMPLEADO: text holds a control character: "E\t1")"},
      {"text with a line feed", R"({"loans":[{},{"CMP":{"Cpto_K":"K\n"}}]})",
       R"(bad.json:1:31: loans[1].CMP.Cpto_K: text holds a control character: "K\n")"},
      {"text with U+007F", R"({"loans":[{"MSP":{"Tp_Ano":"\u007f"}}]})",
       R"(bad.json:1:28: loans[0].MSP.Tp_Ano: text holds a control character: "\u007f")"},
      {"concept code with a carriage return", R"({"concepts":["K\r"],"loans":[]})",
       R"(bad.json:1:14: concepts[0]: text holds a control character: "K\r")"},
      {"variable name with a control character", R"({"variables":[{"name":"Seg\u001furo"}],"loans":[]})",
       R"(bad.json:1:23: variables[0].name: text holds a control character: "Seg\u001furo")"},
      {"variable concept with a tab", R"({"variables":[{"name":"Seguro","concept":"\t"}],"loans":[]})",
       R"(bad.json:1:42: variables[0].concept: text holds a control character: "\t")"},
      {"variable value with a line feed", R"({"variables":[{"name":"Seguro","value":"S\nX"}],"loans":[]})",
       R"(bad.json:1:40: variables[0].value: text holds a control character: "S\nX")"},
      {"concept code too long", R"({"concepts":["K001","K0002"],"loans":[]})",
       R"(bad.json:1:21: concepts[1]: text too long: 5 bytes, at most 4: "K0002")"},
      {"variable told apart by nothing",
       R"({"variables":[{"name":"Seguro","concept":"S1"},)"
       R"({"name":"SEGURO","concept":"S1  ","value":"S"}],"loans":[]})",
       R"(bad.json:1:48: variables[1]: the same variable as variables[0] (name "SEGURO" ignoring case, concept "S1  "))"},
      {"missing loans", R"({"period":{}})", "bad.json:1:13: loans: missing: a scenario must list its loans"},
      {"not an object", R"([])", "bad.json:1:1: top level: expected an object, found an array"},
      {"malformed JSON gives line and column", "{\"loans\": [\n  {\"MSP\": {\"Cuota\": 1,}}\n]}",
       "bad.json:2:23: loans[0].MSP.Cuota: missing a name for object member"},
      {"empty file", "", "bad.json:1:1: the document is empty"},
      {"NUL bytes before the scenario", std::string("\n \0\0{\"loans\":[]}", 16),
       "bad.json:2:2: unexpected NUL byte"},
      {"NUL byte after the scenario", std::string("{\"loans\":[]}\0", 13),
       "bad.json:1:13: unexpected NUL byte after the scenario"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "bad.json", c.json);
    // Three outputs are asked for so that the directory listing below can show that none of them
    // was created. Standard error is compared whole, which means that a second, unexpected message
    // fails the case as well.
    const Outcome o = RunDorva(
        {"run", "bad.json", "--output", "rows.csv", "--trace", "trace.txt", "--loans-out", "after.json"},
        dir);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "dorva: " + c.message + "\n");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"bad.json"});
  }
}

TEST(DorvaRun, UsageErrorsExitTwo) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    // A part of the message, searched for anywhere in standard error, unlike the full comparison
    // made for invalid scenarios.
    std::string message;
  };
  // The cases that name one new file in two ways start from an empty directory. Neither output
  // exists yet, so the command has to recognise them as the same by their paths, as there is no
  // existing file to compare.
  const std::vector<Case> cases = {
      {"no command", {}, "no command given"},
      {"unknown command", {"walk"}, "unknown command 'walk'"},
      {"no scenario", {"run"}, "run needs a scenario file"},
      {"two scenarios", {"run", kJune, kJune}, "run takes one scenario file or store, not 2"},
      {"unknown option", {"run", kJune, "--outptu", "x"}, "unknown option --outptu"},
      {"option without its file", {"run", kJune, "--trace"}, "option --trace needs a file name"},
      {"output over the scenario", {"run", kJune, "--output", kJune}, "would overwrite the scenario"},
      {"two outputs to one file",
       {"run", kJune, "--output", "a.csv", "--trace", "a.csv"},
       "name the same file"},
      {"one new file by two names",
       {"run", kJune, "--output", "a.csv", "--trace", "./a.csv"},
       "--output and --trace name the same file"},
      {"one new file by two spellings of its directory",
       {"run", kJune, "--output", "a.csv", "--report", ".//a.csv"},
       "--output and --report name the same file"},
      {"two outputs to standard output", {"run", kJune, "--trace", "-"}, "both write to standard output"},
      {"report over the scenario", {"run", kJune, "--report", kJune}, "would overwrite the scenario"},
      {"report and results to one file",
       {"run", kJune, "--output", "a.html", "--report", "a.html"},
       "name the same file"},
      {"missing scenario file", {"run", "none.json"}, "none.json: cannot open: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Some cases name the bundled example itself as an output. The refusal must therefore come
    // before any output is opened, or the example that the other tests read would be lost.
    const Outcome o = RunDorva(c.args, dir);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(dir.Entries(), std::set<std::string>{});
  }
}

TEST(DorvaRun, HelpAndVersionNameEveryOption) {
  TempDir dir;
  const Outcome main_help = RunDorva({"--help"}, dir);
  EXPECT_EQ(main_help.status, 0);
  EXPECT_NE(main_help.out.find("dorva COMMAND"), std::string::npos);
  const Outcome run_help = RunDorva({"run", "--help"}, dir);
  EXPECT_EQ(run_help.status, 0);
  // The loop looks for the option names alone, so the wording of the help can change without
  // touching this test.
  for (const char* option : {"--output", "--trace", "--loans-out", "--timings", "--help"})
    EXPECT_NE(run_help.out.find(option), std::string::npos) << option;
  const Outcome version = RunDorva({"--version"}, dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("dorva ") + DORVA_VERSION + "\n");
}

TEST(DorvaRun, TimingsReportTheThreePhasesOnStandardError) {
  TempDir dir;
  const Outcome o = RunDorva({"run", kJune, "--output", "/dev/null", "--timings"}, dir);
  ASSERT_EQ(o.status, 0);
  // The phases are looked for by name and without their durations, which differ from run to run.
  for (const char* phase : {"read and check", "calls", "write outputs"})
    EXPECT_NE(o.err.find(phase), std::string::npos) << phase;
  // The rows of the example belong to 12 loans, so the 13 counted here include one that posts
  // nothing.
  EXPECT_NE(o.err.find("13 loans"), std::string::npos) << o.err;
}

// A failed write exits 1 with a message naming the file, and leaves no
// output behind, whichever output failed.
TEST(DorvaRun, FailedWritesExitOneAndLeaveNoFile) {
  struct Case {
    std::string name;
    std::string option;
    // A name under "plain" fails because that is a regular file and not a directory, and one under
    // "nowhere" because the directory does not exist.
    std::string target;  // relative to the test directory unless absolute
  };
  const std::vector<Case> cases = {
      {"results to a full device", "--output", "/dev/full"},
      {"trace to a full device", "--trace", "/dev/full"},
      {"loans to a full device", "--loans-out", "/dev/full"},
      {"results under a regular file", "--output", "plain/rows.csv"},
      {"trace into a missing directory", "--trace", "nowhere/trace.txt"},
      {"loans into /proc", "--loans-out", "/proc/dorva-after.json"},
      {"report to a full device", "--report", "/dev/full"},
      {"report into a missing directory", "--report", "nowhere/run.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "plain", "a regular file\n");
    // All four outputs start out with names that can be written, and the case then spoils one of
    // them. The other three would succeed by themselves, which is what makes the check for
    // leftover files meaningful.
    std::vector<std::string> args = {"run",       kJune,         "--output",   "rows.csv", "--trace",
                                     "trace.txt", "--loans-out", "after.json", "--report", "run.html"};
    // The options sit at the even positions from 2 on, after the command and the scenario, with
    // their file names right behind them. The replacement therefore changes the file name and
    // leaves the option in place.
    for (std::size_t i = 2; i < args.size(); i += 2)
      if (args[i] == c.option) args[i + 1] = c.target;
    const Outcome o = RunDorva(args, dir);
    EXPECT_EQ(o.status, 1);
    // Searching backwards from position 0 can match at the very start only, so this checks that
    // standard error begins with the text.
    EXPECT_EQ(o.err.rfind("dorva: cannot ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(c.target), std::string::npos) << o.err;
    // The file put there by the test must be all that remains: an output that was already complete
    // has to disappear too when another one fails.
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"plain"});
  }
}

TEST(DorvaRun, ExistingTargetsAreReplacedOrWrittenStraightAndTheInputKept) {
  TempDir dir;
  const std::string scenario = ReadFile(kJune);
  WriteFile(dir / "s.json", scenario);
  // The old content and the mode 0640 set next are there to be checked after the run. The content
  // must be replaced, while the mode must stay and not fall back to the one a newly created file
  // would get.
  WriteFile(dir / "rows.csv", "old rows\n");
  ::chmod((dir / "rows.csv").c_str(), 0640);
  const Outcome o = RunDorva({"run", "s.json", "--output", "rows.csv", "--trace", "/dev/null"}, dir);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadFile(dir / "rows.csv"), kJuneRows);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "rows.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A device is written to directly. Replacing it by a new file, as is possible with an ordinary
  // target, would leave a regular file at /dev/null, and the check for a character device would
  // fail.
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(ReadFile(dir / "s.json"), scenario);
  // No temporary file may remain beside the result and the scenario.
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"rows.csv", "s.json"}));
}

TEST(DorvaRun, ALinkedTargetKeepsItsLinkAndALongNameIsWritten) {
  TempDir dir;
  WriteFile(dir / "s.json", ReadFile(kJune));
  WriteFile(dir / "real.csv", "old rows\n");
  // The link's target is relative and so is resolved from the directory of the link. The command
  // has to write to real.csv through it and not put a new file in the link's place.
  ASSERT_EQ(::symlink("real.csv", (dir / "link.csv").c_str()), 0);
  // The name is 254 bytes long, close to the usual limit of 255 for one name. A temporary name
  // made by adding a longer suffix to it would be refused by the file system.
  const std::string long_name = std::string(250, 'r') + ".csv";
  Outcome o = RunDorva({"run", "s.json", "--output", "link.csv", "--trace", long_name}, dir);
  ASSERT_EQ(o.status, 0) << o.err;
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it and report the regular file behind
  // it.
  ASSERT_EQ(::lstat((dir / "link.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is kept";
  EXPECT_EQ(ReadFile(dir / "real.csv"), kJuneRows);
  EXPECT_FALSE(ReadFile(dir / long_name).empty());
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"link.csv", "real.csv", long_name, "s.json"}));
}

// A regular file is read a few MiB ahead of the parser; a stretch longer
// than that (here white space) makes the reading start over with the
// whole file, and the run settles the same.
TEST(DorvaRun, AScenarioWithAStretchLongerThanTheReadAheadIsReadWhole) {
  TempDir dir;
  const std::string june = ReadFile(kJune);
  const std::size_t loans = june.find("\"loans\"");
  // The position is used to cut the text in two just below. Had the key not been found, substr
  // would throw instead of reporting a plain test failure.
  ASSERT_NE(loans, std::string::npos);
  // The 40 MiB of spaces go in front of the "loans" key, between two JSON tokens, where white
  // space has no meaning. The rows must therefore match those of the unchanged example.
  WriteFile(dir / "wide.json",
            june.substr(0, loans) + std::string(std::size_t{40} << 20, ' ') + june.substr(loans));
  const Outcome o = RunDorva({"run", "wide.json"}, dir);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, kJuneRows);
}

// The messages point at the data: the line and column of the value or key,
// the employee and loan of the element it lies in (given before or after
// the fault), every fault up to 20 and then their count, and the malformed
// JSON that stopped the reading after them; the same on every number of
// threads.
TEST(DorvaRun, InvalidDataIsPlacedByLineColumnAndLoan) {
  struct Case {
    std::string name;
    std::string json;
    std::string err;
  };
  // Each of the 25 loans gets a line of its own with the same fault. The separating comma ends the
  // previous line, so the columns are the same on every line but for the length of the employee
  // code.
  std::string many = "{\"loans\": [\n";
  for (int i = 0; i < 25; ++i)
    many += std::string(i > 0 ? ",\n" : "") + "{\"MSP\": {\"EMPLEADO\": \"E" + std::to_string(i) +
            "\", \"Cuota\": \"x\"}}";
  many += "\n]}";
  std::string many_err;
  for (int i = 0; i < 20; ++i) {
    many_err += "dorva: bad.json:" + std::to_string(i + 2) + ":" + std::to_string(i < 10 ? 37 : 38) +
                ": loans[" + std::to_string(i) +
                "].MSP.Cuota: expected a number, found a string (employee E" + std::to_string(i) + ")\n";
  }
  many_err += "dorva: bad.json: and 5 more errors (25 in all)\n";
  // The unknown key is at column 21 and the first of the 80 opening brackets at column 31. The
  // expected column 95 is thus the 65th bracket, so the reading stops inside the nesting and still
  // reports the unknown key before it.
  std::string deep =
      "{\"loans\": [{\"MSP\": {\"Cuotas\": " + std::string(80, '[') + std::string(80, ']') + "}}]}";
  const std::vector<Case> cases = {
      {"two loans, the names given before and after the fault",
       "{\"loans\": [\n"
       "  {\"MSP\": {\"EMPLEADO\": \"E1003\", \"Prestamo\": \"L-7\",\n"
       "           \"F_Ult_Dscto\": \"2026-02-30\"}},\n"
       "  {\"MSP\": {\"Cuotas\": 1, \"EMPLEADO\": \"E1004\"}, \"balance\": true}\n"
       "]}\n",
       "dorva: bad.json:3:27: loans[0].MSP.F_Ult_Dscto: not a real date: \"2026-02-30\" (employee E1003, "
       "loan "
       "L-7)\n"
       "dorva: bad.json:4:12: loans[1].MSP: unknown key \"Cuotas\" (employee E1004)\n"
       "dorva: bad.json:4:58: loans[1].balance: expected a number, found true (employee E1004)\n"},
      {"the first 20 of 25, then the count", many, many_err},
      {"a fault in the data, then malformed JSON",
       "{\"period\": {\"F_Ini\": \"2026-13-01\"},\n\"loans\": [{\"MSP\": {\"Cuota\": 1,}}]}",
       "dorva: bad.json:1:22: period.F_Ini: not a real date: \"2026-13-01\"\n"
       "dorva: bad.json:2:31: loans[0].MSP.Cuota: missing a name for object member\n"},
      {"an unknown key over a value nested too deep", deep,
       "dorva: bad.json:1:21: loans[0].MSP: unknown key \"Cuotas\"\n"
       "dorva: bad.json:1:95: loans[0].MSP: nested deeper than any scenario goes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "bad.json", c.json);
    for (const char* jobs : {"1", "4"}) {
      const Outcome o = RunDorva({"run", "bad.json", "--output", "rows.csv", "--jobs", jobs}, dir);
      EXPECT_EQ(o.status, 2);
      EXPECT_EQ(o.err, c.err) << jobs << " jobs";
    }
    // Read by its elements on several threads, the file is given up on and
    // read again the ordinary way: the same message.
    scenario::LoadOptions parallel;
    parallel.jobs = 4;
    // A threshold of 0 bytes lets even these short texts take the parallel path, which is
    // otherwise chosen by size.
    parallel.parallel_from_bytes = 0;
    scenario::Scenario s;
    std::string error;
    EXPECT_FALSE(scenario::LoadScenarioFile(dir / "bad.json", parallel, s, error));
    // The loader was given the full path and repeats it in its messages. It is cut down to the
    // bare name to compare with the command's output, and the loop ends because the shorter name
    // no longer contains the path.
    for (std::size_t at; (at = error.find(dir / "bad.json")) != std::string::npos;)
      error.replace(at, (dir / "bad.json").size(), "bad.json");
    std::string shown;
    // The loader returns its faults separated by line feeds and without the command's prefix, so
    // each line gets "dorva: " here. At the last line find returns npos and min turns that into
    // the size, which puts from one past the end and stops the loop. A trailing line feed in the
    // error would show up as an extra empty message.
    for (std::size_t from = 0; from <= error.size();) {
      const std::size_t end = std::min(error.find('\n', from), error.size());
      shown += "dorva: " + error.substr(from, end - from) + "\n";
      from = end + 1;
    }
    EXPECT_EQ(shown, c.err);
  }
}

// A scenario that is not a regular file (here a pipe) is read as it comes,
// as a file is: ahead of the parser, a stretch longer than that read to
// its end and read again, a fault placed as in a file (a text decoded in
// place before it notwithstanding), and at most --stream-limit bytes.
TEST(DorvaRun, AScenarioFromAPipeIsReadAsItComes) {
  ::signal(SIGPIPE, SIG_IGN);  // a writer cut off by a refusal gets EPIPE
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> options;
    int status;
    std::string out;
    std::string err;
  };
  const std::string june = ReadFile(kJune);
  const std::size_t loans = june.find("\"loans\"");
  ASSERT_NE(loans, std::string::npos);
  const std::string wide =
      june.substr(0, loans) + std::string(std::size_t{40} << 20, ' ') + june.substr(loans);
  // The padding brings the scenario to exactly 1 MiB, 1048576 bytes: what the example lacks to
  // that size is filled with spaces. The example itself must be smaller, as the subtraction is
  // unsigned.
  const std::string mib =
      june.substr(0, loans) + std::string((1 << 20) - june.size(), ' ') + june.substr(loans);
  const std::string finding = "dorva: in.fifo: 1 plausibility finding (1 unknown-concept): see dorva check\n";
  const std::string limit_message =
      "dorva: in.fifo: longer than 1 MiB, the most read from anything but a regular file (--stream-limit "
      "raises it)\n";
  // In the case with escapes, the fault is at column 52 of the text as sent. Each six-byte escape
  // becomes two bytes of UTF-8, so a column counted in the decoded text would come out 8 too low.
  // The limit is inclusive: 1 MiB is read, and one more space, harmless as JSON, is refused.
  const std::vector<Case> cases = {
      {"a valid scenario", june, {}, 0, kJuneRows, finding},
      {"a malformed one, placed by line and column",
       "{\"loans\": [}",
       {},
       2,
       "",
       "dorva: in.fifo:1:12: loans: invalid value\n"},
      {"a fault after escapes decoded in place",
       "{\"concepts\": [\"K001\"],\n  \"variables\": [],\n  \"loans\": [{\"MSP\": {\"EMPLEADO\": "
       "\"E\\u00f1\\u00f1o\", ]}",
       {},
       2,
       "",
       "dorva: in.fifo:3:52: loans[0].MSP.EMPLEADO: missing a name for object member\n"},
      {"a stretch longer than the read-ahead", wide, {}, 0, kJuneRows, finding},
      {"a byte order mark first", "\xEF\xBB\xBF" + june, {}, 0, kJuneRows, finding},
      {"exactly the limit", mib, {"--stream-limit", "1M"}, 0, kJuneRows, finding},
      {"a byte past the limit", mib + " ", {"--stream-limit", "1M"}, 2, "", limit_message},
      {"far past the limit, with the stretch", wide, {"--stream-limit", "1M"}, 2, "", limit_message},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "in.fifo").c_str(), 0600), 0);
    // Opening a pipe for writing waits until a reader opens it, so the writer needs a thread
    // beside the command. The thread uses the case and the directory by reference, and is joined
    // before either goes out of scope.
    std::thread writer([&] { WriteFile(dir / "in.fifo", c.text); });
    std::vector<std::string> args = {"run", "in.fifo"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome o = RunDorva(args, dir);
    writer.join();
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
}

// Every command that reads a scenario takes --stream-limit as run does:
// a pipe of exactly the limit read, a byte past it refused.
TEST(DorvaRun, EveryCommandReadingAScenarioTakesTheStreamLimit) {
  ::signal(SIGPIPE, SIG_IGN);
  const std::string june = ReadFile(kJune);
  const std::size_t loans = june.find("\"loans\"");
  ASSERT_NE(loans, std::string::npos);
  const std::string mib =
      june.substr(0, loans) + std::string((1 << 20) - june.size(), ' ') + june.substr(loans);
  const std::string limit_message =
      "in.fifo: longer than 1 MiB, the most read from anything but a regular file (--stream-limit raises it)";
  struct Case {
    std::vector<std::string> args;
    int status_within;  // the exit status of a scenario within the limit
  };
  // The same scenario is given to every command, and check answers 3 where the others answer 0.
  const std::vector<Case> cases = {
      {{"run", "in.fifo", "--output", "r.csv"}, 0},
      {{"check", "in.fifo"}, 3},
      {{"schedule", "in.fifo", "--periods", "1", "--output", "s.csv"}, 0},
      {{"import", "in.fifo", "payroll.db"}, 0},
  };
  for (const Case& c : cases) {
    for (const bool past : {false, true}) {
      SCOPED_TRACE(c.args[0] + (past ? ": a byte past the limit" : ": exactly the limit"));
      TempDir dir;
      ASSERT_EQ(::mkfifo((dir / "in.fifo").c_str(), 0600), 0);
      // The extra byte is a space after the scenario, so the text stays valid JSON and its length
      // is the sole reason for a refusal.
      std::thread writer([&] { WriteFile(dir / "in.fifo", past ? mib + " " : mib); });
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"--stream-limit", "1M"});
      const Outcome o = RunDorva(args, dir);
      // A command that refused the line never opened the pipe: the writer
      // is let go (it finds no reader).
      ::close(::open((dir / "in.fifo").c_str(), O_RDONLY | O_NONBLOCK));
      writer.join();
      EXPECT_EQ(o.status, past ? 2 : c.status_within) << o.err;
      // Checks both directions at once: the message must be there past the limit and must be
      // missing at the limit.
      EXPECT_EQ(o.err.find(limit_message) != std::string::npos, past) << o.err;
    }
  }
}

// "-" is standard input for every command that reads a scenario, whether
// standard input is a file or a pipe, and whatever a file named "-" beside
// holds ("./-" reads that one): the same outputs and exit status as the
// file named.
TEST(DorvaRun, EveryCommandReadingAScenarioTakesStandardInputForADash) {
  ::signal(SIGPIPE, SIG_IGN);
  const std::string june = ReadFile(kJune);
  struct Case {
    std::vector<std::string> args;  // "@" is the scenario
    bool same_out;                  // check places its findings by line in a named file only
  };
  const std::vector<Case> cases = {
      {{"run", "@"}, true},
      {{"check", "@"}, false},
      {{"schedule", "@", "--periods", "2"}, true},
      {{"explain", "@", "--employee", "E1001"}, true},
      {{"diff", "@", "june.json"}, true},
      {{"import", "@", "payroll.db"}, true},
  };
  for (const Case& c : cases) {
    for (const bool piped : {false, true}) {
      SCOPED_TRACE(c.args[0] + (piped ? ", a pipe" : ", a file"));
      TempDir dir;
      WriteFile(dir / "june.json", june);
      // A decoy: a command that took "-" for a file name would find this text and fail, and so
      // differ from the run with the file named.
      WriteFile(dir / "-", "not a scenario");
      // Builds the arguments from a copy of the case's, putting the given name wherever "@"
      // stands, so that both runs differ in the scenario's name alone.
      const auto with = [&](const std::string& name) {
        std::vector<std::string> args = c.args;
        for (std::string& a : args) a = a == "@" ? name : a;
        return args;
      };
      const Outcome named = RunDorva(with("june.json"), dir);
      // The import of the named file leaves its store behind, and it has to go so that the second
      // import starts from the same state. For the other commands there is nothing to remove, and
      // the call then has no effect.
      std::filesystem::remove(dir / "payroll.db");
      Outcome dash;
      if (piped) {
        ASSERT_EQ(::mkfifo((dir / "in.fifo").c_str(), 0600), 0);
        std::thread writer([&] { WriteFile(dir / "in.fifo", june); });
        // The third argument names the file that becomes the command's standard input. With a pipe
        // there, the writer has to be running already, as both ends wait for each other to open.
        dash = RunDorva(with("-"), dir, dir / "in.fifo");
        writer.join();
      } else {
        dash = RunDorva(with("-"), dir, dir / "june.json");
      }
      EXPECT_EQ(dash.status, named.status) << dash.err;
      // Two empty results would compare as equal and prove nothing, so some output is required on
      // at least one of the streams.
      EXPECT_FALSE(dash.out.empty() && dash.err.empty());
      if (c.same_out) {
        EXPECT_EQ(dash.out, named.out);
        std::string err = named.err;
        // Messages about the named file carry its name, and those about standard input carry "-".
        // The 16 characters replaced are "dorva: june.json" without the colon, which stays, so the
        // result begins "dorva: -:".
        for (std::size_t at; (at = err.find("dorva: june.json:")) != std::string::npos;)
          err.replace(at, 16, "dorva: -");
        EXPECT_EQ(dash.err, err);
      }
    }
  }
  TempDir dir;
  WriteFile(dir / "-", "not a scenario");
  const Outcome o = RunDorva({"run", "./-"}, dir);
  EXPECT_EQ(o.status, 2);
  // The decoy is read this time. Its first letter could still begin the word null, so the fault is
  // placed at the second one.
  EXPECT_EQ(o.err, "dorva: ./-:1:2: invalid value\n");
}

// A stream that is not a scenario (here a pipe bringing 256 MiB of NUL
// bytes, as /dev/zero would bring them without end) is refused at its
// first byte, long before it is read whole: the writer is cut off.
TEST(DorvaRun, AStreamThatIsNoScenarioIsRefusedAtItsFirstByteWithoutBeingReadWhole) {
  ::signal(SIGPIPE, SIG_IGN);
  for (const char fill : {'\0', '@'}) {
    SCOPED_TRACE(static_cast<int>(fill));
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "in.fifo").c_str(), 0600), 0);
    constexpr std::size_t kOffered = std::size_t{256} << 20;
    // Counted by the writer thread and read by the test after the join, so the two do not touch it
    // at the same time.
    std::size_t taken = 0;
    std::thread writer([&] {
      const int fd = ::open((dir / "in.fifo").c_str(), O_WRONLY);
      const std::string block(1 << 20, fill);
      while (fd >= 0 && taken < kOffered) {
        // Once the command has closed the pipe, write returns -1, because SIGPIPE is ignored
        // above, and the loop ends. A write may also take less than the block, so what it returns
        // is added up and not the size of the block.
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n <= 0) break;
        taken += static_cast<std::size_t>(n);
      }
      if (fd >= 0) ::close(fd);
    });
    const Outcome o = RunDorva({"run", "in.fifo", "--output", "z.csv"}, dir);
    writer.join();
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, fill == '\0' ? "dorva: in.fifo:1:1: unexpected NUL byte\n"
                                  : "dorva: in.fifo:1:1: invalid value\n");
    // The limit of 64 MiB leaves ample room for what the pipe holds and the command reads ahead of
    // its parser, yet stays far below the 256 MiB a complete reading would take.
    EXPECT_LT(taken, kOffered / 4) << "read far past its first byte";
    EXPECT_FALSE(std::filesystem::exists(dir / "z.csv"));
  }
}

}  // namespace
}  // namespace dorva::testing
