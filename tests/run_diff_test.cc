// The comparison of two runs: the reason told for each kind of change, by
// a table of small cases; totals that reconcile (before + changes = now);
// and dorva diff over the June example and the period after it, from the
// scenarios and from their results CSVs.
#include "explain/run_diff.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace dorva::explain {
namespace {

LoanSide Loan(std::vector<std::pair<std::string, std::string>> rows) {
  LoanSide l;
  l.employee = "E1";
  l.loan = "L1";
  l.rows = std::move(rows);
  l.has_call = true;
  l.due = true;
  l.installment = 500;
  l.rate = 24;
  l.year_basis = "J";
  l.interest_kind = "A";
  l.balance = 1000;
  l.balance_after = 600;
  return l;
}

TEST(RunDiff, EachChangeIsToldByItsReason) {
  const LoanSide base = Loan({{"I001", "100"}, {"K001", "400"}});
  struct Case {
    const char* what;
    void (*change)(LoanSide& before, LoanSide& now);
    const char* reason;
  };
  const Case cases[] = {
      {"not due", [](LoanSide&, LoanSide& n) { n.due = false, n.rows.clear(); }, "not due this period"},
      {"installment", [](LoanSide&, LoanSide& n) { n.installment = 450, n.rows[1].second = "350"; },
       "the installment the payroll gives changed from 500 to 450"},
      {"final-installment rule",
       [](LoanSide&, LoanSide& n) {
         n.final_installment = true, n.installment_used = 380, n.rows[1].second = "280";
       },
       "the host's final-installment rule lowered the installment from 500 to 380, to pay the loan off "
       "exactly"},
      {"rate", [](LoanSide&, LoanSide& n) { n.rate = 12, n.rows[0].second = "50"; },
       "the rate changed from 24 % to 12 % a year"},
      {"method", [](LoanSide&, LoanSide& n) { n.year_basis = "C", n.rows[0].second = "101"; },
       "the interest method changed (Pag_Interes A, Tp_Ano J to A, C)"},
      {"insurance", [](LoanSide&, LoanSide& n) { n.insurance_rate = 0.5, n.rows.emplace_back("S001", "5"); },
       "the insurance premium rate changed from 0 to 0.5"},
      {"beyond the balance",
       [](LoanSide&, LoanSide& n) { n.beyond_balance = true, n.rows[1].second = "900"; },
       "the capital part goes beyond the balance 1000"},
      {"balance", [](LoanSide&, LoanSide& n) { n.balance = 600, n.rows[0].second = "60"; },
       "the balance went from 1000 to 600 (interest follows it)"},
      {"interest days",
       [](LoanSide& b, LoanSide& n) { b.interest_days = 30, n.interest_days = 45, n.rows[0].second = "150"; },
       "the interest days changed from 30 to 45"},
      {"method by the switch",
       [](LoanSide& b, LoanSide& n) {
         b.interest_method = DORVA_INTEREST_BY_DAYS, n.interest_method = DORVA_INTEREST_NORMAL;
         n.rows[0].second = "99";
       },
       "the interest method changed (from interest by elapsed days to normal interest for the period)"},
      {"premium no longer charged",
       [](LoanSide& b, LoanSide& n) {
         b.insurance_outcome = DORVA_INSURANCE_POSTED, b.rows.emplace_back("S001", "5");
         n.insurance_outcome = DORVA_INSURANCE_BELOW_MINIMUM;
       },
       "no insurance premium this period: the loan amount is not above the insurance minimum"},
      {"rows only (a CSV), two rows: no role told",
       [](LoanSide& b, LoanSide& n) {
         b.has_call = n.has_call = false, n.rows = {{"I001", "60"}, {"K002", "1"}};
       },
       "the amount under I001 changed; a row under K002 now, none before; no row under K001 now"},
      {"rows only (a CSV), three rows: each row's role by the posting order",
       [](LoanSide& b, LoanSide& n) {
         b.has_call = n.has_call = false, b.rows.emplace_back("S001", "5");
         n.rows = {{"I001", "60"}, {"K001", "400"}};
       },
       "the interest row (I001) changed; no premium row (S001) now"},
  };
  for (const Case& c : cases) {
    LoanSide before = base, now = base;
    c.change(before, now);
    const RunDiff d = Compare({before}, {now});
    ASSERT_EQ(d.loans.size(), 1u) << c.what;
    EXPECT_EQ(d.loans[0].reason, c.reason) << c.what;
  }
  // New, paid off, unchanged.
  LoanSide paid = base;
  paid.balance_after = 0;
  EXPECT_EQ(Compare({}, {base}).loans.at(0).reason, "a new loan: no row before");
  LoanSide rows_only = base;
  rows_only.has_call = false;
  EXPECT_EQ(Compare({}, {rows_only}).loans.at(0).reason,
            "no row before (a new loan, or none due the period before)");
  EXPECT_EQ(Compare({rows_only}, {}).loans.at(0).reason,
            "no row now (paid off, not due, or no longer in the payroll)");
  EXPECT_EQ(Compare({paid}, {}).loans.at(0).reason,
            "paid off in the period before (balance after 0): no longer in the payroll");
  EXPECT_TRUE(Compare({base}, {base}).loans.empty());
  EXPECT_EQ(Compare({base}, {base}, true).loans.size(), 1u);
}

TEST(RunDiff, TotalsReconcileExactlyAndAsShown) {
  LoanSide a = Loan({{"I001", "0.005"}, {"K001", "0.1"}});
  LoanSide b = a;
  b.loan = "L2";
  LoanSide a2 = a;
  a2.rows = {{"I001", "0.004"}, {"K001", "0.2"}};
  const RunDiff d = Compare({a, b}, {a2});
  ASSERT_EQ(d.totals.size(), 2u);
  EXPECT_EQ(d.totals[0].before.Text(), "0.01");
  EXPECT_EQ(d.totals[0].now.Text(), "0.004");
  const std::string csv = DiffCsv(d);
  EXPECT_NE(csv.find("E1,L1,I001,0.005,0.004,-0.001,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",(total),I001,0.01,0.004,-0.006,"), std::string::npos) << csv;
  // As shown: 0.005 and 0.005 round to 0.01 each, 0.004 to 0.00.
  const std::string table = DiffTable(d, 2);
  EXPECT_NE(table.find("  I001                0.02             -0.02              0.00"), std::string::npos)
      << table;
  EXPECT_NE(DiffJson(d).find("{\"concept\":\"I001\",\"before\":0.005,\"now\":0.004,\"change\":-0.001}"),
            std::string::npos);
}

std::string Dorva(const std::string& args) {
  const std::string command = std::string(DORVA_CLI_PATH) + " " + args + " 2>/dev/null";
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[4096];
  for (std::size_t n; p != nullptr && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  EXPECT_EQ(p == nullptr ? -1 : ::pclose(p), 0) << command;
  return out;
}

TEST(DorvaDiff, JuneAgainstThePeriodAfterFromScenariosAndFromResults) {
  const std::string dir = ::testing::TempDir();
  const std::string june = std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json";
  Dorva("run " + june + " --output " + dir + "june.csv --next-out " + dir + "july.json");
  Dorva("run " + dir + "july.json --output " + dir + "july.csv");
  const std::string scenarios = Dorva("diff " + june + " " + dir + "july.json --output -");
  EXPECT_NE(
      scenarios.find("E1003 PL-2024-0102: paid off in the period before (balance after 0): no longer in the "
                     "payroll"),
      std::string::npos)
      << scenarios;
  EXPECT_NE(scenarios.find("E1010 AD-2026-0005: due this period, not the one before"), std::string::npos);
  EXPECT_NE(scenarios.find("E1007 PL-2026-0071: interest by elapsed days generated this period"),
            std::string::npos);
  // From the results, the same loans and totals; the CSV's totals
  // reconcile: before + change = now, exactly.
  Dorva("diff " + dir + "june.csv " + dir + "july.csv --output " + dir + "d.csv");
  std::ifstream in(dir + "d.csv");
  std::string line;
  int totals = 0;
  while (std::getline(in, line)) {
    if (line.rfind(",(total),", 0) != 0) continue;
    ++totals;
    std::stringstream fields(line.substr(9));
    std::string code, before, now, change;
    std::getline(fields, code, ',');
    std::getline(fields, before, ',');
    std::getline(fields, now, ',');
    std::getline(fields, change, ',');
    EXPECT_NEAR(std::strtod(before.c_str(), nullptr) + std::strtod(change.c_str(), nullptr),
                std::strtod(now.c_str(), nullptr), 1e-9)
        << line;
  }
  EXPECT_EQ(totals, 9);
  // From a store: July, settled by --next, against June, the same words.
  const std::string store = dir + "diff-store.db";
  std::remove(store.c_str());
  Dorva("import " + june + " " + store);
  Dorva("run " + store + " --output " + dir + "store-june.csv");
  Dorva("run " + store + " --next --output " + dir + "store-july.csv");
  EXPECT_EQ(Dorva("diff " + store + " --output -"), scenarios);
  EXPECT_EQ(Dorva("diff " + store + " --period 2026-07-01 --output -"), scenarios);
}

}  // namespace
}  // namespace dorva::explain
