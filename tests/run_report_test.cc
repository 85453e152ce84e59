// The run report's collector fed outcomes by hand: roles told by the facts
// or by the codes, a code in several roles under each, what was deducted
// from pay, a balance of 0 charged again, totals as sums of the rounded
// amounts, and a table that holds every loan.
#include "report/run_report.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "dorva/field_codec.hpp"

namespace dorva::report {
namespace {

run::PostedRow Row(std::string_view code, double amount) {
  run::PostedRow r;
  r.length = static_cast<std::uint8_t>(code.copy(r.code.data(), r.code.size()));
  r.amount = amount;
  return r;
}

class RunReportTest : public ::testing::Test {
 protected:
  RunReportTest() {
    codec::StoreDate(s_.cpr.data() + DORVA_CPR_F_INI, {1, 6, 2026});
    codec::StoreDate(s_.cpr.data() + DORVA_CPR_F_FIN, {30, 6, 2026});
  }
  scenario::LoanImage Loan(std::string_view employee, std::string_view i, std::string_view k,
                           std::string_view kn, std::string_view s, double balance) {
    scenario::LoanImage l;
    codec::StoreText(l.msp.data() + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH, employee);
    codec::StoreText(l.msp.data() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH,
                     "L-" + std::string(employee));
    codec::StoreText(l.cmp.data() + DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH, i);
    codec::StoreText(l.cmp.data() + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH, k);
    codec::StoreText(l.cmp.data() + DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH, kn);
    codec::StoreText(l.cmp.data() + DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH, s);
    l.balance = balance;
    return l;
  }
  void Settle(RunReport& report, const scenario::LoanImage& loan, const std::vector<run::PostedRow>& rows,
              const dorva_call_facts* facts = nullptr) {
    run::LoanOutcome o;
    o.loan = loans_++;
    o.after = &loan;
    o.rows = rows;
    if (facts != nullptr) {
      o.has_facts = true;
      o.facts = *facts;
    }
    report.Settled(o);
  }
  static bool Has(const std::string& page, const std::string& text) {
    return page.find(text) != std::string::npos;
  }
  // The row of a concept's total: `shown` the sum of the rounded amounts,
  // `exact` the exact sum, its title.
  static std::string TotalRow(std::string_view code, std::string_view role, int rows, std::string_view exact,
                              std::string_view shown) {
    return "data-concept=\"" + std::string(code) + "\" data-role=\"" + std::string(role) +
           "\"><td class=\"code\">" + std::string(code) + "</td><td>" + std::string(role) +
           "</td><td class=\"num\">" + std::to_string(rows) +
           "</td><td class=\"num total\"><span class=\"money\" "
           "title=\"" +
           std::string(exact) + "\">" + std::string(shown);
  }

  scenario::Scenario s_;
  std::size_t loans_ = 0;
};

TEST_F(RunReportTest, OneCodeInSeveralRolesShowsUnderEach) {
  RunReport report(s_, "x.json");
  // The same code for interest and capital: told apart by the facts, and
  // without facts by the order the module posts in.
  const scenario::LoanImage a = Loan("E1", "X001", "X001", "N001", "S001", 100);
  dorva_call_facts facts{};
  facts.size = sizeof facts;
  facts.due = 1;
  facts.capital_concept = DORVA_CAPITAL_K;
  facts.insurance_outcome = DORVA_INSURANCE_POSTED;
  Settle(report, a, {Row("X001", 7.5), Row("X001", 42.25), Row("S001", 0.1)}, &facts);
  Settle(report, a, {Row("X001", 2.5), Row("X001", 0.75)});
  // Interest and a negative capital part under the interest code.
  const scenario::LoanImage b = Loan("E2", "X001", "K002", "X001", "", 100);
  facts.capital_concept = DORVA_CAPITAL_KN;
  facts.insurance_outcome = DORVA_INSURANCE_NO_CONCEPT;
  Settle(report, b, {Row("X001", 10), Row("X001", 4)}, &facts);
  // A code with trailing spaces is the code the CSV shows.
  const scenario::LoanImage c = Loan("E3", "", "K2  ", "", "", 100);
  Settle(report, c, {Row("K2  ", 1)});
  Settle(report, Loan("E4", "", "K2", "", "", 100), {Row("K2", 2)});

  const std::string page = report.Page();
  EXPECT_TRUE(Has(page, TotalRow("X001", "interest", 3, "20", "20.00</span>")));
  EXPECT_TRUE(Has(page, TotalRow("X001", "capital", 2, "43", "43.00")));
  EXPECT_TRUE(Has(page, TotalRow("X001", "negative capital", 1, "4", "4.00")));
  EXPECT_TRUE(Has(page, TotalRow("S001", "insurance", 1, "0.1", "0.10")));
  EXPECT_TRUE(Has(page, TotalRow("K2", "capital", 2, "3", "3.00")));
  // Deducted from pay: every row, less the negative capital part.
  EXPECT_TRUE(Has(page, "id=\"total-deducted\" title=\"62.1\">62.10<"));
  EXPECT_TRUE(Has(page, "id=\"total-not-deducted\" title=\"4\">4.00<"));
  // Each loan's row: employee (0: the one before), loan, due (2: not
  // reported), reasons, balance, interest, capital, insurance, negative
  // capital, other; the employee and loan each after a letter that counts
  // the characters it begins with of the row before's (A none, B one, ...).
  EXPECT_TRUE(Has(page, R"(["AE1","AL-E1",1,0,100,7.5,42.25,0.1])"));
  EXPECT_TRUE(Has(page, R"([0,"E",2,0,100,2.5,0.75])"));            // E1 and L-E1 again
  EXPECT_TRUE(Has(page, R"(["B2","D2",1,4,100,10,null,null,4])"));  // E2, L-E2: the negative capital part
}

TEST_F(RunReportTest, ABalanceOfZeroChargedAgainIsListed) {
  RunReport report(s_, "x.json");
  const scenario::LoanImage paid = Loan("E3", "", "K001", "", "", 0);
  const scenario::LoanImage owing = Loan("E4", "", "K001", "", "", 50);
  dorva_call_facts facts{};
  facts.size = sizeof facts;
  facts.due = 1;
  facts.capital_concept = DORVA_CAPITAL_K;
  Settle(report, paid, {Row("K001", 30)}, &facts);
  Settle(report, owing, {Row("K001", 30)}, &facts);
  facts.due = 0;
  facts.capital_concept = DORVA_CAPITAL_NONE;
  Settle(report, paid, {}, &facts);  // not due: nothing charged
  const std::string page = report.Page();
  const std::size_t at = page.find("id=\"reason-charged-without-balance\"");
  ASSERT_NE(at, std::string::npos);
  const std::string section = page.substr(at, page.find("</details>", at) - at);
  EXPECT_TRUE(Has(section, "1 loan<"));
  EXPECT_TRUE(Has(section, "<td class=\"code\">E3</td>"));
  EXPECT_TRUE(Has(section, "balance 0.00, deducted 30.00"));
  EXPECT_FALSE(Has(section, "E4")) << section;
  EXPECT_TRUE(Has(page, "id=\"count-due\">2<"));
  EXPECT_TRUE(Has(page, "id=\"count-not-due\">1<"));
}

// The reason of the section of `page` whose id is `id`: "" when it has none.
std::string ReasonSection(const std::string& page, const std::string& id) {
  const std::size_t at = page.find("id=\"reason-" + id + "\"");
  return at == std::string::npos ? "" : page.substr(at, page.find("</details>", at) - at);
}

TEST_F(RunReportTest, ADeductionBeyondTheBalanceAndALoweredInstallmentAreEachAReason) {
  RunReport report(s_, "x.json");
  dorva_call_facts facts{};
  facts.size = sizeof facts;
  facts.due = 1;
  facts.capital_concept = DORVA_CAPITAL_K;
  facts.capital = 39968;
  const scenario::LoanImage beyond = Loan("E1006", "I002", "K002", "", "", 2299);
  Settle(report, beyond, {Row("I002", 32), Row("K002", 39968)}, &facts);
  facts.capital = 2299;  // exactly the balance: nothing beyond
  const scenario::LoanImage exact = Loan("E1007", "I002", "K002", "", "", 2299);
  Settle(report, exact, {Row("I002", 32), Row("K002", 2299)}, &facts);
  run::LoanOutcome lowered;
  const scenario::LoanImage paid = Loan("E1008", "I002", "K002", "", "", 2299);
  lowered.loan = 2;
  lowered.after = &paid;
  const std::vector<run::PostedRow> rows = {Row("I002", 32), Row("K002", 2299)};
  lowered.rows = rows;
  lowered.has_facts = true;
  lowered.facts = facts;
  lowered.final_installment = run::FinalInstallment{40000, 2331};
  report.Settled(lowered);

  const std::string page = report.Page();
  const std::string beyond_section = ReasonSection(page, "beyond-balance");
  EXPECT_TRUE(Has(beyond_section, "1 loan<")) << beyond_section;
  EXPECT_TRUE(Has(beyond_section, "balance 2,299.00, capital part 39,968.00: ends at -37,669.00"))
      << beyond_section;
  EXPECT_FALSE(Has(beyond_section, "E1007")) << beyond_section;
  EXPECT_FALSE(Has(beyond_section, "E1008")) << beyond_section;
  const std::string lowered_section = ReasonSection(page, "final-installment");
  EXPECT_TRUE(Has(lowered_section, "<td class=\"code\">E1008</td>")) << lowered_section;
  EXPECT_TRUE(
      Has(lowered_section, "installment 2,331.00 instead of 40,000.00, paying off the balance 2,299.00"))
      << lowered_section;
  EXPECT_FALSE(Has(page, "Nothing: every loan was settled the ordinary way"));
}

// An installment due on a balance that posts neither interest nor capital
// (a rate so large that no amount can be computed) is a reason to look.
TEST_F(RunReportTest, ADueInstallmentThatDeductsNothingIsAReason) {
  RunReport report(s_, "x.json");
  dorva_call_facts facts{};
  facts.size = sizeof facts;
  facts.due = 1;
  facts.installment = 500;
  facts.insurance_outcome = DORVA_INSURANCE_POSTED;
  Settle(report, Loan("E1", "I001", "K001", "", "S001", 900), {Row("S001", 12)}, &facts);
  facts.insurance_outcome = DORVA_INSURANCE_NO_RATE;
  Settle(report, Loan("E2", "I001", "K001", "", "S001", 900), {}, &facts);
  Settle(report, Loan("E3", "I001", "K001", "", "S001", 900), {Row("I001", 4)}, &facts);  // interest
  Settle(report, Loan("E4", "I001", "K001", "", "S001", 0), {}, &facts);                  // paid off
  facts.due = 0;
  Settle(report, Loan("E5", "I001", "K001", "", "S001", 900), {}, &facts);  // not due
  const std::string section = ReasonSection(report.Page(), "due-nothing-deducted");
  EXPECT_TRUE(Has(section, "2 loans<")) << section;
  EXPECT_TRUE(Has(section,
                  "<td class=\"code\">E1</td><td class=\"code\">L-E1</td><td>balance 900.00, "
                  "installment 500.00: only the insurance premium posted</td>"))
      << section;
  EXPECT_TRUE(Has(section, "<td>balance 900.00, installment 500.00: no row posted</td>")) << section;
  for (const char* listed : {">E3<", ">E4<", ">E5<"}) EXPECT_FALSE(Has(section, listed)) << listed;
}

TEST_F(RunReportTest, TheTableHoldsEveryLoanAndTotalsAreSumsOfTheRoundedAmounts) {
  RunReportLimits limits;
  limits.reason_loans = 3;
  RunReport report(s_, "x.json", limits);
  const scenario::LoanImage loan = Loan("E5", "I001", "K001", "N001", "S001", 100);
  dorva_call_facts facts{};
  facts.size = sizeof facts;
  facts.due = 1;
  facts.capital_concept = DORVA_CAPITAL_KN;
  facts.insurance_outcome = DORVA_INSURANCE_POSTED;
  for (int i = 0; i < 5; ++i)
    Settle(report, loan, {Row("I001", 0.1), Row("N001", 0.2), Row("S001", 0.005)}, &facts);
  const std::string page = report.Page();
  EXPECT_TRUE(Has(page, TotalRow("I001", "interest", 5, "0.5", "0.50</span>")));
  EXPECT_TRUE(Has(page, TotalRow("N001", "negative capital", 5, "1", "1.00")));
  // Five of 0.01 each on the pay slip: 0.05, where the exact 0.025 rounds
  // to 0.03, shown beside it.
  EXPECT_TRUE(Has(page, TotalRow("S001", "insurance", 5, "0.025",
                                 "0.05</span> <span class=\"exact\">exact 0.025</span>")));
  EXPECT_TRUE(
      Has(page, "id=\"total-deducted\" title=\"-0.475\">-0.45</span> <span class=\"exact\">exact -0.475<"));
  EXPECT_TRUE(Has(page, "The first 3 of 5 loans:"));
  const std::string data = page.substr(page.find("id=\"loan-data\">"));
  EXPECT_EQ(data.find("[\"AE5\",\"AL-E5\",1,4,100,0.1,null,0.005,0.2]"), data.find('[') + 1);
  std::size_t rows = 0;
  for (std::size_t at = data.find("[0,\"E\",1,4,100,0.1,null,0.005,0.2]"); at < data.find("</script>");
       at = data.find("[0,", at + 1))
    ++rows;
  EXPECT_EQ(rows, 4u);
}

// The bars of the totals per code: in proportion to the largest, also when
// a total lies beyond the range of a double or is not a number.
TEST_F(RunReportTest, TheBarsOfTotalsBeyondADoubleStayInTheChart) {
  RunReport report(s_, "x.json");
  const scenario::LoanImage huge = Loan("E1", "", "K001", "", "", 1e308);
  Settle(report, huge, {Row("K001", 1e308)});
  Settle(report, huge, {Row("K001", 1e308)});  // 2e308 in all: no double holds it
  Settle(report, Loan("E2", "", "K002", "", "", 100), {Row("K002", 100)});
  Settle(report, Loan("E3", "", "K003", "", "", 100), {Row("K003", std::numeric_limits<double>::infinity())});
  const std::string page = report.Page();
  // Reads the width of a code's bar from the chart: the label is found first, then the width of
  // the rectangle directly behind it, where 7 is the length of width=" itself. A missing bar gives
  // a readable text to compare.
  auto bar = [&page](std::string_view code) {
    const std::size_t at = page.find(std::string(code) + " \u00b7 capital</text><rect");
    if (at == std::string::npos) return std::string("(no bar)");
    const std::size_t width = page.find("width=\"", at) + 7;
    return page.substr(width, page.find('"', width) - width);
  };
  // The largest total takes the full 420. Next to 2e308 a total of 100 would have almost no width,
  // yet it keeps a bar of 1, and so does the infinite total, which does not become the measure for
  // the others.
  EXPECT_EQ(bar("K001"), "420");
  EXPECT_EQ(bar("K002"), "1");
  EXPECT_EQ(bar("K003"), "1");
}

}  // namespace
}  // namespace dorva::report
