// The results CSV and texts a spreadsheet would take for formulas: the
// plain form keeps them as they are, the spreadsheet form guards them, and
// ReadResultsCsv gives back the same rows from either; the JSON outputs keep
// the texts as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/results_csv.h"
#include "tests/cli_test_support.h"

namespace dorva::testing {
namespace {

const std::string kJune = std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json";

// The June example with the first loans' employee and loan texts replaced.
std::string Hostile(const std::vector<std::pair<std::string, std::string>>& swaps) {
  std::string text = ReadFile(kJune);
  for (const auto& [from, to] : swaps) {
    const std::size_t at = text.find("\"" + from + "\"");
    if (at == std::string::npos) return "";
    text.replace(at + 1, from.size(), to);
  }
  return text;
}

std::vector<run::ResultsCsvRow> Rows(const std::string& csv) {
  std::vector<run::ResultsCsvRow> rows;
  std::string error;
  EXPECT_TRUE(run::ReadResultsCsv(csv, rows, error)) << error;
  return rows;
}

TEST(SpreadsheetSafe, FormulaTextsAreGuardedOnlyInTheSpreadsheetForm) {
  // As JSON writes them: \" is a double quote in the text.
  const std::string scenario = Hostile({{"E1001", "=HYPERLINK(\\\"x\\\")"},
                                        {"PL-2026-0001", "+cmd|' /C calc'!A0"},
                                        {"E1002", "@SUM(A1)"},
                                        {"PL-2025-0417", "-2+3,x"},
                                        {"E1003", "'quoted"}});
  ASSERT_FALSE(scenario.empty());
  TempDir dir;
  WriteFile(dir / "hostile.json", scenario);
  const Outcome plain = RunDorva({"run", "hostile.json", "--loans-out", "after.json"}, dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const Outcome safe = RunDorva({"run", "hostile.json", "--spreadsheet-safe"}, dir);
  ASSERT_EQ(safe.status, 0) << safe.err;

  EXPECT_TRUE(
      plain.out.starts_with("employee,loan,concept,amount\n"
                            "\"=HYPERLINK(\"\"x\"\")\",+cmd|' /C calc'!A0,I001,7885\n"))
      << plain.out;
  EXPECT_NE(plain.out.find("\n@SUM(A1),\"-2+3,x\",I001,12360\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("\n'quoted,PL-2024-0102,I001,400\n"), std::string::npos) << plain.out;

  EXPECT_TRUE(
      safe.out.starts_with("\xEF\xBB\xBF"
                           "employee,loan,concept,amount\n"
                           "\"'=HYPERLINK(\"\"x\"\")\",'+cmd|' /C calc'!A0,I001,7885\n"))
      << safe.out;
  EXPECT_NE(safe.out.find("\n'@SUM(A1),\"'-2+3,x\",I001,12360\n"), std::string::npos) << safe.out;
  EXPECT_NE(safe.out.find("\n''quoted,PL-2024-0102,I001,400\n"), std::string::npos) << safe.out;

  // Read back, both forms give the texts as the scenario has them.
  const std::vector<run::ResultsCsvRow> rows = Rows(plain.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].employee, "=HYPERLINK(\"x\")");
  EXPECT_EQ(rows[0].loan, "+cmd|' /C calc'!A0");
  const std::vector<run::ResultsCsvRow> safe_rows = Rows(safe.out);
  ASSERT_EQ(safe_rows.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(safe_rows[i].employee, rows[i].employee);
    EXPECT_EQ(safe_rows[i].loan, rows[i].loan);
    EXPECT_EQ(safe_rows[i].concept_code, rows[i].concept_code);
    EXPECT_EQ(safe_rows[i].amount, rows[i].amount);
  }
  // The JSON keeps the texts as they are.
  EXPECT_NE(ReadFile(dir / "after.json").find("\"=HYPERLINK(\\\"x\\\")\""), std::string::npos);
}

// The schedule's CSV takes the same two forms by the same rule; the JSON
// output has only its one, and refuses the option.
TEST(SpreadsheetSafe, TheScheduleCsvGuardsTheSameTextsInTheSpreadsheetForm) {
  const std::string scenario =
      Hostile({{"E1001", "=HYPERLINK(\\\"x\\\")"}, {"PL-2026-0001", "+cmd|' /C calc'!A0"}});
  ASSERT_FALSE(scenario.empty());
  TempDir dir;
  WriteFile(dir / "hostile.json", scenario);
  const Outcome plain = RunDorva({"schedule", "hostile.json", "--periods", "1", "-q"}, dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const Outcome safe =
      RunDorva({"schedule", "hostile.json", "--periods", "1", "-q", "--spreadsheet-safe"}, dir);
  ASSERT_EQ(safe.status, 0) << safe.err;
  const std::string header =
      "employee,loan,line,period_start,period_end,due,interest,capital,insurance,balance_before,"
      "balance_after,flag,installment_given,installment_used\n";
  EXPECT_TRUE(plain.out.starts_with(header + "\"=HYPERLINK(\"\"x\"\")\",+cmd|' /C calc'!A0,period,"))
      << plain.out;
  EXPECT_TRUE(safe.out.starts_with("\xEF\xBB\xBF" + header +
                                   "\"'=HYPERLINK(\"\"x\"\")\",'+cmd|' /C calc'!A0,period,"))
      << safe.out;
  EXPECT_NE(safe.out.find("\n\"'=HYPERLINK(\"\"x\"\")\",'+cmd|' /C calc'!A0,total,"), std::string::npos)
      << safe.out;
  // The same schedule but for the guards and the byte order mark.
  std::string unguarded = safe.out.substr(3);
  for (std::size_t at;
       (at = unguarded.find("'=")) != std::string::npos || (at = unguarded.find("'+")) != std::string::npos;)
    unguarded.erase(at, 1);
  EXPECT_EQ(unguarded, plain.out);

  const Outcome json = RunDorva({"schedule", "hostile.json", "--spreadsheet-safe", "-o", "s.json"}, dir);
  EXPECT_EQ(json.status, 2);
  EXPECT_NE(json.err.find("--spreadsheet-safe is a form of the CSV, not of the JSON output s.json"),
            std::string::npos)
      << json.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "s.json"));
}

TEST(SpreadsheetSafe, ReadingRefusesWhatIsNoResultsCsv) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"no header", "E1,L1,K1,5\n", "line 1: not the header employee,loan,concept,amount"},
      {"three fields", "employee,loan,concept,amount\nE1,L1,5\n",
       "line 2: not four fields employee,loan,concept,amount"},
      {"five fields", "employee,loan,concept,amount\nE1,L1,K1,5,6\n",
       "line 2: not four fields employee,loan,concept,amount"},
      {"a quote that does not end", "employee,loan,concept,amount\n\"E1,L1,K1,5\n",
       "line 2: not four fields employee,loan,concept,amount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<run::ResultsCsvRow> rows;
    std::string error;
    EXPECT_FALSE(run::ReadResultsCsv(c.text, rows, error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace dorva::testing
