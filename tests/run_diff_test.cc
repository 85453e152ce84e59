// The comparison of two runs: the reason told for each kind of change, by
// a table of small cases; totals that reconcile (before + changes = now);
// and dorva diff over the June example and the period after it, from the
// scenarios and from their results CSVs.
#include "explain/run_diff.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run/decimal_total.h"
#include "run/payroll_run.h"
#include "scenario/loan_names.h"
#include "scenario/scenario_loader.h"
#include "tests/postgres_server.h"

namespace dorva::explain {
namespace {

// One side of a comparison with figures that agree: the installment of 500 is 100 interest and 400
// capital, and the capital takes the balance from 1000 to 600. has_call says that the figures of a
// call are there too; the cases that stand for a results CSV clear it and leave the rows alone.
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

// The interest days LoanReader counts again from each call's facts are
// those the module counted: DiaInt of the trace line that shows the rate
// (" DiaAno$ ... DiaInt$ "), every loan of `path` explained (its call made
// again with the trace on), the final-installment rule off and on. Returns
// how many calls were compared.
int ExpectInterestDaysAsTheModuleCounts(const std::string& path) {
  scenario::Scenario s;
  std::string error;
  EXPECT_TRUE(scenario::LoadScenarioFile(path, s, error)) << error;
  int compared = 0;
  // Both settings, because the rule can change the installment, and the days counted again must
  // agree with the trace either way. Each loan can thus add two to the count returned.
  for (const bool rule : {false, true}) {
    run::RunSettings settings;
    settings.progress = false;
    settings.final_installment = rule;
    // Each loan is named for explaining, since only an explained loan brings the trace text that
    // the check reads.
    for (std::size_t i = 0; i < s.loans.size(); ++i)
      settings.explain.push_back({std::string(scenario::EmployeeCode(s.loans[i])), ""});
    struct Check : run::RunObserver {
      explicit Check(const scenario::Scenario& s) : reader(s) {}
      void Settled(const run::LoanOutcome& o) override {
        // Read works from the outcome and the scenario the reader was made with; the trace serves
        // only as the answer to hold it against.
        const LoanSide side = reader.Read(o);
        // The search goes from the end, so where a trace holds several such lines the last one
        // counts.
        const std::size_t rate = o.explanation.rfind(" DiaAno$ ");
        if (rate == std::string_view::npos) {
          // No rate line means the module counted no days for this loan. The reader must then give
          // no value at all, as a 0 would look like a count.
          EXPECT_FALSE(side.interest_days.has_value()) << side.employee;
          return;
        }
        // Starts at the rate found above, because " DiaInt$ " also opens another trace line, the
        // one listing the interest dates.
        const std::size_t days = o.explanation.find(" DiaInt$ ", rate);
        ASSERT_NE(days, std::string_view::npos) << o.explanation;
        ASSERT_TRUE(side.interest_days.has_value()) << side.employee;
        // The label is 9 characters long with its two spaces, so the number starts at days + 9.
        // Twelve characters are enough for it, and strtod stops at the first one that is not part
        // of a number.
        EXPECT_EQ(*side.interest_days,
                  std::strtod(std::string(o.explanation.substr(days + 9, 12)).c_str(), nullptr))
            << side.employee << ": " << o.explanation;
        // Counted only when a number was really compared. Callers ask for a least count, so a
        // change in the trace's wording that hides every rate line cannot pass unseen.
        ++compared;
      }
      LoanReader reader;
      int compared = 0;
    } check(s);
    run::RunFigures figures;
    EXPECT_TRUE(run::RunPayroll(s, settings, check, figures, error)) << error;
    compared += check.compared;
  }
  return compared;
}

TEST(RunDiff, EachChangeIsToldByItsReason) {
  const LoanSide base = Loan({{"I001", "100"}, {"K001", "400"}});
  // `change` gets both sides, as some reasons need a figure that the base lacks to be set before
  // as well as now. `reason` is the full text, so a second reason told by mistake also fails.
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
         // The capital of 280 is the 380 used less the interest of 100. The installment given
         // stays 500, so the change must be laid to the rule and not to the payroll.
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
      {"balance",
       [](LoanSide& b, LoanSide& n) {
         // Rate, days and method stay as they were, and the interest falls from 100 to 60 in step
         // with the balance, 1000 to 600. The balance is then the only cause left to tell.
         b.interest = 100, n.interest = 60, n.balance = 600, n.rows[0].second = "60";
       },
       "the balance went from 1000 to 600 (the interest follows it)"},
      {"the premium's terms",
       [](LoanSide& b, LoanSide& n) {
         b.premium_terms = n.premium_terms = PremiumTerms{30, false, 1000, 1, 30};
         // Both sides start from the same terms, then two of them change: the answer is two
         // reasons of the same kind, joined by a semicolon.
         n.premium_terms->days = 31, n.premium_terms->div_seg = 31, n.rows.emplace_back("S001", "5");
       },
       "the premium's days changed from 30 to 31; the payroll type's insurance scale changed (fac_seg 1, "
       "div_seg 30 "
       "to 1, 31)"},
      {"interest days",
       [](LoanSide& b, LoanSide& n) { b.interest_days = 30, n.interest_days = 45, n.rows[0].second = "150"; },
       "the interest days changed from 30 to 45"},
      {"method by the switch",
       [](LoanSide& b, LoanSide& n) {
         // Pag_Interes and Tp_Ano are equal on both sides. Only the method that the call reports
         // differs, so the reason names the methods and not the fields.
         b.interest_method = DORVA_INTEREST_BY_DAYS, n.interest_method = DORVA_INTEREST_NORMAL;
         n.rows[0].second = "99";
       },
       "the interest method changed (from interest by elapsed days to normal interest for the period)"},
      {"premium no longer charged",
       [](LoanSide& b, LoanSide& n) {
         // The row under S001 is gone, and the outcome of the call says why; from the rows alone
         // only its absence could be told.
         b.insurance_outcome = DORVA_INSURANCE_POSTED, b.rows.emplace_back("S001", "5");
         n.insurance_outcome = DORVA_INSURANCE_BELOW_MINIMUM;
       },
       "no insurance premium this period: the loan amount is not above the insurance minimum"},
      {"rows only (a CSV), two rows: no role told",
       [](LoanSide& b, LoanSide& n) {
         // Two rows may be interest and capital or some other pair, so their roles stay open and
         // the reason speaks of "the amount under" a code. Rows of the present period come first,
         // in their order, then those that are gone.
         b.has_call = n.has_call = false, n.rows = {{"I001", "60"}, {"K002", "1"}};
       },
       "the amount under I001 changed; a row under K002 now, none before; no row under K001 now"},
      {"rows only (a CSV), three rows: each row's role by the posting order",
       [](LoanSide& b, LoanSide& n) {
         // Three rows before give the roles by their order: interest, capital, premium. The
         // present side has only two but takes the roles over for the codes it shares. K001 is 400
         // on both sides and goes unmentioned.
         b.has_call = n.has_call = false, b.rows.emplace_back("S001", "5");
         n.rows = {{"I001", "60"}, {"K001", "400"}};
       },
       "the interest row (I001) changed; no premium row (S001) now"},
  };
  for (const Case& c : cases) {
    // Copies of the base for each case, so no change reaches the next one.
    LoanSide before = base, now = base;
    c.change(before, now);
    const RunDiff d = Compare({before}, {now});
    ASSERT_EQ(d.loans.size(), 1u) << c.what;
    EXPECT_EQ(d.loans[0].reason, c.reason) << c.what;
  }
  // New, paid off, unchanged.
  LoanSide paid = base;
  // Only the balance after the last installment tells a loan paid off from one that left the
  // payroll with a debt.
  paid.balance_after = 0;
  EXPECT_EQ(Compare({}, {base}).loans.at(0).reason, "a new loan: no row before");
  LoanSide rows_only = base;
  // Without a call nothing shows whether the loan existed before, so the reason has to name each
  // possibility instead of choosing one.
  rows_only.has_call = false;
  EXPECT_EQ(Compare({}, {rows_only}).loans.at(0).reason,
            "no row before (a new loan, or none due the period before)");
  EXPECT_EQ(Compare({rows_only}, {}).loans.at(0).reason,
            "no row now (paid off, not due, or no longer in the payroll)");
  EXPECT_EQ(Compare({paid}, {}).loans.at(0).reason,
            "paid off in the period before (balance after 0): no longer in the payroll");
  EXPECT_TRUE(Compare({base}, {base}).loans.empty());
  // With the third argument true, loans that did not change are listed as well.
  EXPECT_EQ(Compare({base}, {base}, true).loans.size(), 1u);
}

TEST(RunDiff, TotalsReconcileExactlyAndAsShown) {
  LoanSide a = Loan({{"I001", "0.005"}, {"K001", "0.1"}});
  LoanSide b = a;
  // L2 is on the side before only, so the totals must also take in a loan that has no counterpart
  // now: under I001, 0.005 twice before against a single 0.004.
  b.loan = "L2";
  LoanSide a2 = a;
  a2.rows = {{"I001", "0.004"}, {"K001", "0.2"}};
  const RunDiff d = Compare({a, b}, {a2});
  ASSERT_EQ(d.totals.size(), 2u);
  EXPECT_EQ(d.totals[0].before.Text(), "0.01");
  EXPECT_EQ(d.totals[0].now.Text(), "0.004");
  const std::string csv = DiffCsv(d);
  // The change is the exact decimal difference. Subtracting the doubles could leave a tail of
  // digits behind -0.001.
  EXPECT_NE(csv.find("E1,L1,I001,0.005,0.004,-0.001,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",(total),I001,0.01,0.004,-0.006,"), std::string::npos) << csv;
  // As shown: 0.005 and 0.005 round to 0.01 each, 0.004 to 0.00.
  const std::string table = DiffTable(d, 2);
  // The columns are before, change and now. Each amount is rounded first and then added, so before
  // shows 0.02 and not the 0.01 that is the exact total; the change is the difference of the
  // figures shown, and the line adds up for its reader.
  EXPECT_NE(table.find("  I001                0.02             -0.02              0.00"), std::string::npos)
      << table;
  EXPECT_NE(DiffJson(d).find("{\"concept\":\"I001\",\"before\":0.005,\"now\":0.004,\"change\":-0.001}"),
            std::string::npos);
}

// Runs the program through the shell and returns what it wrote to standard output. The arguments
// are one string that the shell splits, so a name in them must hold no space or shell character.
// Error text is dropped; a failure shows as a status other than 0.
std::string Dorva(const std::string& args) {
  const std::string command = std::string(DORVA_CLI_PATH) + " " + args + " 2>/dev/null";
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[4096];
  // Reads until the program closes its output. When popen gave no pipe, the loop ends at once and
  // the check below fails with -1.
  for (std::size_t n; p != nullptr && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  EXPECT_EQ(p == nullptr ? -1 : ::pclose(p), 0) << command;
  return out;
}

TEST(DorvaDiff, JuneAgainstThePeriodAfterFromScenariosAndFromResults) {
  testing::TempDir temp;
  const std::string dir = temp.path().string() + "/";
  const std::string june = std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json";
  // The same run writes June's results and the scenario of the period after it, so July starts
  // from the balances and dates that June left. The commands below depend on both files.
  Dorva("run " + june + " --output " + dir + "june.csv --next-out " + dir + "july.json");
  Dorva("run " + dir + "july.json --output " + dir + "july.csv");
  // Both methods, both year bases, days capped by the days paid.
  EXPECT_GE(
      ExpectInterestDaysAsTheModuleCounts(june) + ExpectInterestDaysAsTheModuleCounts(dir + "july.json"), 30);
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
    // Loan lines are passed over. A total has no employee, so its line starts with a comma and the
    // mark, 9 characters in all, which is where the fields are cut off below.
    if (line.rfind(",(total),", 0) != 0) continue;
    ++totals;
    std::stringstream fields(line.substr(9));
    std::string code, before, now, change;
    std::getline(fields, code, ',');
    std::getline(fields, before, ',');
    std::getline(fields, now, ',');
    std::getline(fields, change, ',');
    // The amounts are read back as doubles here, so a small tolerance stands in for exact
    // decimals.
    EXPECT_NEAR(std::strtod(before.c_str(), nullptr) + std::strtod(change.c_str(), nullptr),
                std::strtod(now.c_str(), nullptr), 1e-9)
        << line;
  }
  EXPECT_EQ(totals, 9);
  // From a store: July, settled by --next, against June, the same words.
  const std::string store = dir + "diff-store.db";
  Dorva("import " + june + " " + store);
  Dorva("run " + store + " --output " + dir + "store-june.csv");
  // --next makes the period after June from the store itself and settles it, with no July file
  // given. The comparisons below then show that the store's July is the one that --next-out wrote.
  Dorva("run " + store + " --next --output " + dir + "store-july.csv");
  EXPECT_EQ(Dorva("diff " + store + " --output -"), scenarios);
  // Naming July must give what the store's diff gives unasked: July against the period before it.
  EXPECT_EQ(Dorva("diff " + store + " --period 2026-07-01 --output -"), scenarios);
}

// Standard input is read once: as one of the two, not both.
TEST(DorvaDiff, StandardInputIsOneOfTheTwoAtMost) {
  testing::TempDir dir;
  const std::string june = std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json";
  const testing::Outcome both = testing::RunDorva({"diff", "-", "-"}, dir, june);
  // The run ends with status 2 and the reason in its error text, instead of comparing June with an
  // input already read to its end.
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("standard input is read once"), std::string::npos) << both.err;
  // With "-" in one place only, the same input is accepted.
  const testing::Outcome one = testing::RunDorva({"diff", june, "-"}, dir, june);
  EXPECT_EQ(one.status, 0) << one.err;
}

// A payroll of June and the period after it made here, one loan for each
// kind of change (its employee named after it), and one loan that does not
// change: what dorva diff tells of each, from the two scenarios, from the
// two periods in a store (SQLite and PostgreSQL) and from the results
// CSVs, with the final-installment rule off and on; and the totals per
// concept, which the loans' changes add up to.
using Fields = std::vector<std::pair<std::string, std::string>>;  // field, JSON value

// One loan and what is to be told of it. A null `reason` means the loan must be missing from the
// diff, a null `reason_on` that the rule changes nothing in the words, and a null `csv` that the
// results CSVs are not checked for it.
struct Planted {
  const char* employee;
  Fields before, now;  // over the base loan of each period
  bool in_before, in_now;
  const char* reason;     // from the runs, the rule off
  const char* reason_on;  // with the rule on, where it differs
  const char* kinds;      // as JSON lists them, the rule off
  const char* csv;        // from the results CSVs
};

// Writes one loan as a scenario holds it: the base fields, with those of `over` put in place of
// the same name or added. Values are JSON text already, so a string brings its own quotes. A field
// is written only if its name is in one of the lists below; a new one has to be added there too.
std::string LoanJson(const std::string& employee, const Fields& base, const Fields& over) {
  Fields f = base;
  for (const auto& [name, value] : over) {
    bool found = false;
    for (auto& [n, v] : f) {
      if (n == name) v = value, found = true;
    }
    if (!found) f.emplace_back(name, value);
  }
  // Gives the fields named, in the order of the list and not of the loan, and leaves out a name
  // the loan does not have, so no empty entry or loose comma arises.
  auto part = [&](std::initializer_list<const char*> names) {
    std::string out;
    for (const char* name : names) {
      for (const auto& [n, v] : f) {
        if (n != name) continue;
        if (!out.empty()) out += ", ";
        out += "\"" + n + "\": " + v;
      }
    }
    return out;
  };
  // The balance stands beside MSP and CMP, not in either, so it is fetched on its own.
  const std::string balance = [&] {
    for (const auto& [n, v] : f)
      if (n == "balance") return v;
    return std::string("0");
  }();
  return "{\"MSP\": {\"EMPLEADO\": \"" + employee + "\", \"Prestamo\": \"L-" + employee + "\", " +
         part({"F_Prestamo", "Vlr_Prestamo", "Amortizacion", "Pag_Interes", "I", "Per_I", "F_Ult_Dscto",
               "F_Ult_Int", "Cuota", "Tasa_Seg", "Tp_Ano"}) +
         "}, \"CMP\": {" + part({"Cpto_K", "Cpto_I", "Vlr_I_Exc", "Cpto_S", "Vlr_Min_Seg", "Cpto_KN"}) +
         "}, \"balance\": " + balance + "}";
}

// The variables choose the module's ways by concept, so a loan gets its method from the codes it
// carries: K001 is due by dates, I001 takes normal interest, K003 the loan's own days, and S002
// the premium on the balance. The other codes keep the usual ways.
std::string PayrollJson(const char* first, const char* last, const std::vector<std::string>& loans) {
  std::string out =
      std::string("{\"period\": {\"F_Ini\": \"") + first + "\", \"F_Fin\": \"" + last +
      "\"},\n \"payroll_type\": {\"dias_p\": 30, \"fac_seg\": 1, \"div_seg\": 30},\n"
      " \"concepts\": [\"K001\", \"K002\", \"K003\", \"I001\", \"I002\", \"S001\", \"S002\", \"KN01\"],\n"
      " \"variables\": [{\"name\": \"Msp:CtlPag\", \"concept\": \"K001\", \"value\": \"S\"},\n"
      "  {\"name\": \"MSP:TpCalcInt\", \"concept\": \"I001\", \"value\": \"N\"},\n"
      "  {\"name\": \"Msp:PerInt\", \"concept\": \"K003\", \"value\": \"P\"},\n"
      "  {\"name\": \"Seguro\", \"concept\": \"S002\", \"value\": \"S\"}],\n \"loans\": [\n";
  for (std::size_t i = 0; i < loans.size(); ++i) out += (i > 0 ? ",\n  " : "  ") + loans[i];
  return out + "]}\n";
}

// The loan of `employee` in a diff's JSON, from its "employee" to the end
// of its object; "" when it is not there.
std::string LoanInJson(const std::string& json, const std::string& employee) {
  // The closing quote is part of the search: without it FINAL could find FINALGIVEN, and DAYS find
  // DAYSNORMAL. The text is cut at the end of the line, so this needs a JSON with each loan on a
  // line of its own.
  const std::size_t at = json.find("{\"employee\":\"" + employee + "\"");
  if (at == std::string::npos) return "";
  return json.substr(at, json.find('\n', at) - at);
}

std::string ReasonInJson(const std::string& loan) {
  const std::size_t at = loan.find("\"reason\":\"");
  // The reason starts 10 characters on, past its key and opening quote, and runs to the key
  // "kinds". Commas inside the reason do no harm, as only that whole mark ends it.
  return at == std::string::npos ? "" : loan.substr(at + 10, loan.find("\",\"kinds\"") - at - 10);
}

// The totals' lines of a diff's CSV reconcile: before + change = now for
// each concept, and the change is what the loans' changes add up to.
void ExpectTotalsReconcile(const std::string& csv, const std::string& what) {
  // Collects the loans' changes by concept while the lines are read. Each total is checked when
  // its line comes, so the loans' lines have to stand before the totals.
  std::map<std::string, run::DecimalTotal> changes;
  std::istringstream in(csv);
  std::string line;
  int totals = 0;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    // Only the first six fields are split off. The reason comes after them and may hold commas of
    // its own.
    for (std::string x; f.size() < 6 && std::getline(fields, x, ',');) f.push_back(x);
    ASSERT_EQ(f.size(), 6u) << what << ": " << line;
    auto total = [](const std::string& x) {
      run::DecimalTotal t;
      // An empty field counts as 0: a concept with no row in one of the periods has no figure
      // there.
      if (!x.empty()) t.Add(std::strtod(x.c_str(), nullptr));
      return t;
    };
    if (f[1] != "(total)") {
      changes[f[2]].Add(std::strtod(f[5].c_str(), nullptr));
      continue;
    }
    ++totals;
    run::DecimalTotal sum = total(f[3]);
    sum.Add(std::strtod(f[5].c_str(), nullptr));
    // Decimal sums compared as text, so the match must hold to the last digit and needs no
    // tolerance.
    EXPECT_EQ(sum.Text(), total(f[4]).Text()) << what << ": " << line;
    EXPECT_EQ(changes[f[2]].Text(), total(f[5]).Text()) << what << ": the loans' changes under " << f[2];
  }
  // A diff that wrote no totals would otherwise pass, as nothing would have been compared.
  EXPECT_GE(totals, 5) << what;
}

TEST(DorvaDiff, EachPlantedChangeIsToldFromScenariosStoresAndResults) {
  // June: interest by elapsed days (I002) on the 30/360 basis, 30 days
  // from 30 May: 10000 interest, 40000 capital, a premium of 12. July the
  // same, 30 days from 30 June.
  const Fields june = {{"F_Prestamo", "\"2026-01-01\""},
                       {"Vlr_Prestamo", "1000000"},
                       {"Amortizacion", "30"},
                       {"Pag_Interes", "\"A\""},
                       {"I", "24"},
                       {"Per_I", "30"},
                       {"F_Ult_Dscto", "\"2026-05-31\""},
                       {"F_Ult_Int", "\"2026-05-30\""},
                       {"Cuota", "50000"},
                       {"Tasa_Seg", "1.2"},
                       {"Tp_Ano", "\"C\""},
                       {"Cpto_K", "\"K002\""},
                       {"Cpto_I", "\"I002\""},
                       {"Vlr_I_Exc", "0"},
                       {"Cpto_S", "\"S001\""},
                       {"Vlr_Min_Seg", "0"},
                       {"Cpto_KN", "\"KN01\""},
                       {"balance", "500000"}};
  // Only the two dates move on, to 30 June. The balance stays 500000, so a loan with no planted
  // change has the same interest, capital and premium in both periods, and any difference comes
  // from what was planted.
  Fields july = june;
  for (auto& [n, v] : july)
    if (n == "F_Ult_Dscto" || n == "F_Ult_Int") v = "\"2026-06-30\"";
  const char* const kCsvNew = "no row before (a new loan, or none due the period before)";
  const char* const kCsvGone = "no row now (paid off, not due, or no longer in the payroll)";
  const char* const kInterestAndCapital = "the interest row (I002) changed; the capital row (K002) changed";
  // Each entry changes as little as its reason needs. With 45000 as the installment the interest
  // stays 10000 and only the capital moves, to 35000. At 18 % the interest is 500000 * 0.18 * 30 /
  // 360 = 7500, and the capital takes up the rest, 42500, so both rows change. From 15 June to 30
  // July the 30/360 basis counts 45 days: 15000 interest and 35000 capital. METHOD keeps the
  // amounts and changes only the code its interest is posted under.
  const Planted planted[] = {
      {"UNCHANGED", {}, {}, true, true, nullptr, nullptr, nullptr, nullptr},
      {"NEW", {}, {}, false, true, "a new loan: no row before", nullptr, "\"new-loan\"", kCsvNew},
      // Normal interest (I001) bounds the installment to balance and
      // interest: the capital part is the whole balance.
      {"PAIDOFF",
       {{"Cpto_I", "\"I001\""}, {"balance", "20000"}},
       {},
       true,
       false,
       "paid off in the period before (balance after 0): no longer in the payroll",
       nullptr,
       "\"paid-off\"",
       kCsvGone},
      {"LEFT", {}, {}, true, false, "no longer in the payroll", nullptr, "\"left-payroll\"", kCsvGone},
      // The due control by dates (K001): every 45 days.
      {"NOTDUE",
       {{"Cpto_K", "\"K001\""}, {"Amortizacion", "45"}, {"F_Ult_Dscto", "\"2026-05-10\""}},
       {{"Cpto_K", "\"K001\""}, {"Amortizacion", "45"}},
       true,
       true,
       "not due this period",
       nullptr,
       "\"not-due\"",
       kCsvGone},
      {"DUE",
       {{"Cpto_K", "\"K001\""}, {"Amortizacion", "45"}},
       {{"Cpto_K", "\"K001\""}, {"Amortizacion", "45"}, {"F_Ult_Dscto", "\"2026-05-31\""}},
       true,
       true,
       "due this period, not the one before",
       nullptr,
       "\"due-again\"",
       kCsvNew},
      // An interest period of 60 days from 15 May: none by 30 June, 75
      // days by 30 July.
      {"GENERATED",
       {{"Per_I", "60"}, {"F_Ult_Int", "\"2026-05-15\""}},
       {{"Per_I", "60"}, {"F_Ult_Int", "\"2026-05-15\""}},
       true,
       true,
       "interest by elapsed days generated this period, none the period before",
       nullptr,
       "\"interest-generated\"",
       "an interest row (I002) now, none before; the capital row (K002) changed"},
      {"NOTGENERATED",
       {},
       {{"Per_I", "60"}},
       true,
       true,
       "no interest by elapsed days generated this period",
       nullptr,
       "\"interest-not-generated\"",
       "the capital row (K002) changed; no interest row (I002) now"},
      {"INSTALLMENT",
       {},
       {{"Cuota", "45000"}},
       true,
       true,
       "the installment the payroll gives changed from 50000 to 45000",
       nullptr,
       "\"installment\"",
       "the capital row (K002) changed"},
      // A balance of 30000 now: 600 interest, 49400 capital beyond it;
      // the rule lowers the installment to 30600.
      {"FINAL",
       {},
       {{"balance", "30000"}},
       true,
       true,
       "the capital part goes beyond the balance 30000",
       "the host's final-installment rule lowered the installment from 50000 to 30600, to pay the loan off "
       "exactly",
       "\"beyond-balance\"",
       kInterestAndCapital},
      {"FINALGIVEN",
       {},
       {{"balance", "30000"}, {"Cuota", "60000"}},
       true,
       true,
       "the installment the payroll gives changed from 50000 to 60000; the capital part goes beyond the "
       "balance 30000",
       "the installment the payroll gives changed from 50000 to 60000; the host's final-installment rule "
       "lowered the installment from 60000 to 30600, to pay the loan off exactly",
       "\"installment\",\"beyond-balance\"",
       kInterestAndCapital},
      // No balance left and no premium: beyond it whatever the rule.
      {"BEYOND",
       {{"Cpto_S", "\"\""}},
       {{"Cpto_S", "\"\""}, {"balance", "0"}},
       true,
       true,
       "the capital part goes beyond the balance 0",
       nullptr,
       "\"beyond-balance\"",
       "the amount under K002 changed; no row under I002 now"},
      {"RATE",
       {},
       {{"I", "18"}},
       true,
       true,
       "the rate changed from 24 % to 18 % a year",
       nullptr,
       "\"rate\"",
       kInterestAndCapital},
      {"DAYS",
       {},
       {{"F_Ult_Int", "\"2026-06-15\""}},
       true,
       true,
       "the interest days changed from 30 to 45",
       nullptr,
       "\"interest-days\"",
       kInterestAndCapital},
      // Normal interest (I001) for the loan's days between installments
      // ("Msp:PerInt" P for K003).
      {"DAYSNORMAL",
       {{"Cpto_K", "\"K003\""}, {"Cpto_I", "\"I001\""}},
       {{"Cpto_K", "\"K003\""}, {"Cpto_I", "\"I001\""}, {"Amortizacion", "15"}},
       true,
       true,
       "the interest days changed from 30 to 15",
       nullptr,
       "\"interest-days\"",
       "the interest row (I001) changed; the capital row (K003) changed"},
      {"METHOD",
       {},
       {{"Cpto_I", "\"I001\""}},
       true,
       true,
       "the interest method changed (from interest by elapsed days to normal interest for the period)",
       nullptr,
       "\"interest-method\"",
       "an interest row (I001) now, none before; no interest row (I002) now"},
      {"BASIS",
       {},
       {{"Tp_Ano", "\"J\""}},
       true,
       true,
       "the interest method changed (Pag_Interes A, Tp_Ano C to A, J)",
       nullptr,
       "\"interest-method\"",
       kInterestAndCapital},
      {"PREMIUM",
       {},
       {{"Tasa_Seg", "1.5"}},
       true,
       true,
       "the insurance premium rate changed from 1.2 to 1.5",
       nullptr,
       "\"insurance-rate\"",
       "the premium row (S001) changed"},
      {"NOPREMIUM",
       {},
       {{"Vlr_Min_Seg", "2000000"}},
       true,
       true,
       "no insurance premium this period: the loan amount is not above the insurance minimum",
       nullptr,
       "\"insurance-charged\"",
       "no premium row (S001) now"},
      {"PREMIUMBASE",
       {},
       {{"Vlr_Prestamo", "1200000"}},
       true,
       true,
       "the loan amount the premium is charged on changed from 1000000 to 1200000",
       nullptr,
       "\"premium-terms\"",
       "the premium row (S001) changed"},
      // "Seguro" S for S002: the premium on the balance, 6.
      {"PREMIUMONBALANCE",
       {},
       {{"Cpto_S", "\"S002\""}},
       true,
       true,
       "the premium is charged on the balance now (Seguro S), on the loan amount before",
       nullptr,
       "\"premium-terms\"",
       "a premium row (S002) now, none before; no premium row (S001) now"},
      {"BALANCE",
       {},
       {{"balance", "450000"}},
       true,
       true,
       "the balance went from 500000 to 450000 (the interest follows it)",
       nullptr,
       "\"balance\"",
       kInterestAndCapital},
  };
  std::vector<std::string> before, now;
  for (const Planted& p : planted) {
    // Each side has its own base, June's or July's dates, under the entry's changes. NEW is left
    // out of the first payroll, PAIDOFF and LEFT out of the second.
    if (p.in_before) before.push_back(LoanJson(p.employee, june, p.before));
    if (p.in_now) now.push_back(LoanJson(p.employee, july, p.now));
  }
  testing::TempDir dir;
  testing::WriteFile(dir / "june.json", PayrollJson("2026-06-01", "2026-06-30", before));
  testing::WriteFile(dir / "july.json", PayrollJson("2026-07-01", "2026-07-31", now));
  // The planted loans also serve the check of the interest days: normal and by elapsed days, both
  // year bases, and periods of 15, 30, 45 and 75 days.
  EXPECT_GE(ExpectInterestDaysAsTheModuleCounts(dir / "june.json") +
                ExpectInterestDaysAsTheModuleCounts(dir / "july.json"),
            40);
  // Runs the program in the test's directory and expects status 0. The message prints the first
  // two arguments, so a call needs at least that many.
  auto dorva = [&](const std::vector<std::string>& args) {
    const testing::Outcome o = testing::RunDorva(args, dir);
    EXPECT_EQ(o.status, 0) << args[0] << " " << args[1] << ": " << o.err;
    return o.out;
  };
  // What dorva diff writes to `file` (.json or .csv).
  auto diff = [&](std::vector<std::string> args, const std::string& file) {
    args.insert(args.begin(), "diff");
    // The name of the file chooses the form of the output. A later call with the same name writes
    // over it, so the text is read back at once.
    args.insert(args.end(), {"-o", file});
    dorva(args);
    return testing::ReadFile(dir / file);
  };
  // Each store holds June and July, settled with the rule as asked.
  std::vector<std::pair<std::string, std::string>> stores;  // name, target
  // The order matters: June is settled before July comes in, so the store ends with two settled
  // periods to compare. The rule is given to the runs and not to the later diff.
  auto settle = [&](const std::string& target, const std::string& rule) {
    dorva({"import", "june.json", target, "-q"});
    dorva({"run", target, "--final-installment", rule, "-q"});
    dorva({"import", "july.json", target, "-q"});
    dorva({"run", target, "--final-installment", rule, "-q"});
  };
  testing::PostgresServer* server = testing::PostgresServer::Get();
  // The test stops here when no server can be had, since half of its store comparisons would be
  // missing.
  ASSERT_NE(server, nullptr) << testing::PostgresServer::error();
  for (const std::string rule : {"off", "on"}) {
    SCOPED_TRACE("the final-installment rule " + rule);
    // The answer from the scenarios is checked against the table, then serves as the measure for
    // both stores.
    const std::string json = diff({"june.json", "july.json", "--final-installment", rule}, "d.json");
    for (const Planted& p : planted) {
      const std::string loan = LoanInJson(json, p.employee);
      // UNCHANGED has no reason: it must not appear in the diff at all.
      if (p.reason == nullptr) {
        EXPECT_EQ(loan, "") << p.employee;
        continue;
      }
      EXPECT_EQ(ReasonInJson(loan), rule == "on" && p.reason_on != nullptr ? p.reason_on : p.reason)
          << p.employee;
      if (rule == "off") {
        // The closing bracket is part of the text looked for, so the kinds must be exactly these,
        // in this order, with none added.
        EXPECT_NE(loan.find(std::string("\"kinds\":[") + p.kinds + "]"), std::string::npos) << loan;
      }
    }
    ExpectTotalsReconcile(diff({"june.json", "july.json", "--final-installment", rule}, "d.csv"),
                          "scenarios");
    // The same from the two periods of a store, however kept.
    const std::string sqlite = "pay-" + rule + ".db";
    std::string why;
    const std::string database = "dorva_diff_" + rule;
    ASSERT_TRUE(server->CreateDatabase(database, why)) << why;
    for (const std::string& target : {sqlite, server->Uri(database)}) {
      settle(target, rule);
      // Byte for byte the same as from the scenarios, though this diff is not told the rule: it
      // has to come from what the store holds of its runs.
      EXPECT_EQ(diff({target}, "d.json"), json) << target;
      EXPECT_EQ(diff({target, "--period", "2026-07-01"}, "d.json"), json) << target;
    }
    // From the results alone: the rows, by their role where the order of
    // the rows tells it.
    dorva({"run", "june.json", "--final-installment", rule, "-o", "june.csv", "-q"});
    dorva({"run", "july.json", "--final-installment", rule, "-o", "july.csv", "-q"});
    const std::string from_csv = diff({"june.csv", "july.csv"}, "d.json");
    // From a CSV the kind is "rows", whatever lies behind the change; METHOD stands for the rest
    // here.
    EXPECT_NE(LoanInJson(from_csv, "METHOD").find("\"kinds\":[\"rows\"]"), std::string::npos);
    for (const Planted& p : planted) {
      if (p.csv != nullptr) {
        // The same words serve with the rule off and on. For FINAL the capital goes from 40000 to
        // 49400 or, with the rule, to 30000: changed in both cases, and a CSV tells no more than
        // that.
        EXPECT_EQ(ReasonInJson(LoanInJson(from_csv, p.employee)), p.csv) << p.employee;
      }
    }
    ExpectTotalsReconcile(diff({"june.csv", "july.csv"}, "d.csv"), "results");
  }
}

}  // namespace
}  // namespace dorva::explain
