// dorva check, and the findings as dorva run tells them: one line a
// finding with its place, employee and loan; the exit status of its own;
// JSON for scripts; the same for every number of jobs; --strict refusing
// to settle. The kinds themselves are in plausibility_test.cc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli_test_support.h"

namespace dorva::testing {
namespace {

// Built by joining string literals, so DORVA_EXAMPLES_DIR must expand to a literal. The last test
// edits this scenario's text in memory.
constexpr const char* kJune = DORVA_EXAMPLES_DIR "/payroll-june.json";

// Line 3: a loan without Cuota, due; line 4: the same pair again, with a
// rate of 2400 %.
const std::string kTwoLoans =
    "{\"period\": {\"F_Ini\": \"2026-06-01\", \"F_Fin\": \"2026-06-30\"}, \"payroll_type\": {\"dias_p\": "
    "30},\n"
    "\"loans\": [\n"
    "  {\"MSP\": {\"EMPLEADO\": \"E1003\", \"Prestamo\": \"L-7\", \"Amortizacion\": 30}, \"balance\": 400},\n"
    "  {\"MSP\": {\"EMPLEADO\": \"E1003\", \"Prestamo\": \"L-7\", \"Amortizacion\": 30, \"Cuota\": 5, \"I\": "
    "2400},"
    " \"balance\": 400}\n"
    "]}\n";

TEST(DorvaCheck, EachFindingALineWithItsPlaceAndExitThree) {
  TempDir dir;
  WriteFile(dir / "s.json", kTwoLoans);
  const Outcome o = RunDorva({"check", "s.json"}, dir);
  EXPECT_EQ(o.status, 3) << o.err;
  EXPECT_EQ(
      o.out,
      "s.json:3:11: loans[0].MSP.Cuota: no installment (Cuota 0 or not given) where an installment falls "
      "due in the period (employee E1003, loan L-7)\n"
      "s.json:4:33: loans[1].MSP.Prestamo: the same employee and loan as loans[0]: deducted again in the "
      "same period (employee E1003, loan L-7)\n"
      "s.json:4:84: loans[1].MSP.I: a rate of 2400 % a year, outside 0 to 100 % (employee E1003, loan "
      "L-7)\n");
  // Findings are the command's result and go to standard output; standard error stays empty even
  // though the status is 3.
  EXPECT_EQ(o.err, "");
  // The same on one thread as on many.
  const Outcome one = RunDorva({"check", "s.json", "--jobs", "1"}, dir);
  // Byte for byte equal, so the order of the findings may not depend on how the loans are shared
  // out among threads.
  EXPECT_EQ(one.out, o.out);
  EXPECT_EQ(one.status, 3);
}

TEST(DorvaCheck, JsonForScripts) {
  TempDir dir;
  WriteFile(dir / "s.json", kTwoLoans);
  const Outcome o = RunDorva({"check", "s.json", "--format", "json"}, dir);
  EXPECT_EQ(o.status, 3) << o.err;
  // The two lists are ordered differently: findings follow their place in the file, while counts
  // puts repeated-loan first although that finding comes second. "what" leaves out the employee
  // and loan that the text form appends, since they have members of their own.
  EXPECT_EQ(
      o.out,
      "{\"source\": \"s.json\",\n"
      " \"counts\": {\"repeated-loan\": 1, \"no-installment\": 1, \"implausible-rate\": 1},\n"
      " \"findings\": [\n"
      "  {\"kind\": \"no-installment\", \"path\": \"loans[0].MSP.Cuota\", \"field\": \"MSP.Cuota\", "
      "\"loan_index\": 0, \"employee\": \"E1003\", \"loan\": \"L-7\", \"line\": 3, \"column\": 11, \"what\": "
      "\"no installment (Cuota 0 or not given) where an installment falls due in the period\"},\n"
      "  {\"kind\": \"repeated-loan\", \"path\": \"loans[1].MSP.Prestamo\", \"field\": \"MSP.Prestamo\", "
      "\"loan_index\": 1, \"employee\": \"E1003\", \"loan\": \"L-7\", \"line\": 4, \"column\": 33, \"what\": "
      "\"the same employee and loan as loans[0]: deducted again in the same period\"},\n"
      "  {\"kind\": \"implausible-rate\", \"path\": \"loans[1].MSP.I\", \"field\": \"MSP.I\", "
      "\"loan_index\": 1, \"employee\": \"E1003\", \"loan\": \"L-7\", \"line\": 4, \"column\": 84, \"what\": "
      "\"a rate of 2400 % a year, outside 0 to 100 %\"}\n"
      " ]}\n");
}

// Status 0 means no finding, 2 a refused input or command line; 3, for findings, is covered by the
// tests above.
TEST(DorvaCheck, ExitStatuses) {
  TempDir dir;
  // Cuota is a string here. The error points at the value, column 30, not at the key in column 21.
  WriteFile(dir / "bad.json", "{\"loans\": [{\"MSP\": {\"Cuota\": \"5\"}}]}");
  WriteFile(dir / "feb.json", ReadFile(DORVA_EXAMPLES_DIR "/payroll-february.json"));
  struct Case {
    std::vector<std::string> args;
    int status;
    // Only the start of standard error is compared, so text after it is not pinned.
    std::string err_start;
  };
  const Case cases[] = {
      {{"check", "feb.json"}, 0, "dorva: feb.json: no plausibility finding\n"},
      {{"check", "bad.json"}, 2, "dorva: bad.json:1:30: loans[0].MSP.Cuota: expected a number"},
      {{"check", "feb.json", "--format", "xml"}, 2, "dorva: --format is text or json, not 'xml'"},
      {{"check", "feb.json", "--period", "2026-02-01"}, 2, "dorva: --period needs a store"},
      {{"check"}, 2, "dorva: check takes one scenario file or store"},
  };
  for (const Case& c : cases) {
    const Outcome o = RunDorva(c.args, dir);
    EXPECT_EQ(o.status, c.status) << c.args[1] << ": " << o.err;
    EXPECT_EQ(o.err.substr(0, c.err_start.size()), c.err_start) << c.args[1];
  }
}

TEST(DorvaCheck, RunTellsTheCountAndStrictRefusesToSettle) {
  TempDir dir;
  WriteFile(dir / "s.json", kTwoLoans);
  const Outcome told = RunDorva({"run", "s.json", "--output", "rows.csv"}, dir);
  // The same findings that make check end with 3 leave the status of a plain run at 0.
  EXPECT_EQ(told.status, 0) << told.err;
  EXPECT_EQ(
      told.err,
      "dorva: s.json: 3 plausibility findings (1 repeated-loan, 1 no-installment, 1 implausible-rate): see "
      "dorva check\n");
  // Without this the file of the first run would still be there, and the directory check below
  // could not tell whether the strict run had written one.
  std::filesystem::remove(dir / "rows.csv");

  const Outcome strict = RunDorva({"run", "s.json", "--output", "rows.csv", "--strict"}, dir);
  EXPECT_EQ(strict.status, 2);
  EXPECT_EQ(
      strict.err,
      "dorva: s.json: 3 plausibility findings (1 repeated-loan, 1 no-installment, 1 implausible-rate): see "
      "dorva check\n"
      "dorva: s.json: nothing settled: --strict refuses while plausibility findings stand\n");
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"s.json"});

  // The opposite case: with nothing found, --strict settles as usual, and run stays silent where
  // check would report that there is no finding.
  WriteFile(dir / "feb.json", ReadFile(DORVA_EXAMPLES_DIR "/payroll-february.json"));
  const Outcome clean = RunDorva({"run", "feb.json", "--output", "rows.csv", "--strict"}, dir);
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.err, "");
  // 28 is the length of the header line without its line end.
  EXPECT_EQ(ReadFile(dir / "rows.csv").substr(0, 28), "employee,loan,concept,amount");
}

// A period that ends before it starts is settled by run (the module has an
// answer for it) and is a finding.
TEST(DorvaCheck, APeriodThatEndsBeforeItStarts) {
  TempDir dir;
  std::string june = ReadFile(kJune);
  const std::string from = "\"F_Fin\": \"2026-06-30\"";
  // Both dates have the same length, so no later column shifts. If the example no longer held this
  // exact text, find would give npos and replace would throw, failing the test instead of checking
  // an unchanged period.
  june.replace(june.find(from), from.size(), "\"F_Fin\": \"2026-05-31\"");
  WriteFile(dir / "s.json", june);
  const Outcome run = RunDorva({"run", "s.json", "--output", "rows.csv"}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  const Outcome check = RunDorva({"check", "s.json"}, dir);
  EXPECT_EQ(check.status, 3);
  // Only the first line is compared, whole: a finding about the period names no employee or loan,
  // and any later findings are left open.
  EXPECT_EQ(check.out.substr(0, check.out.find('\n')),
            "s.json:2:38: period.F_Fin: the period ends on 2026-05-31, before it starts on 2026-06-01");
}

}  // namespace
}  // namespace dorva::testing
