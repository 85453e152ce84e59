// The plausibility findings: one small scenario per kind, settled by the
// module (which tells whether an installment falls due and whether a call
// deducts), with the place each finding names in the file; the same
// findings for every number of threads; and the scenario left untouched.
#include "scenario/plausibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "dorva/field_codec.hpp"
#include "dorva/layout.h"
#include "run/scenario_check.h"
#include "scenario/finding_places.h"
#include "scenario/loan_names.h"
#include "scenario/scenario_loader.h"

namespace dorva::testing {
namespace {

using scenario::Finding;
using scenario::Findings;
using scenario::PlausibilityCheck;

// Due every period (30 days paid, 30 between installments), posting
// interest, capital and insurance under concepts of the concept file.
const std::string kGood =
    R"({"MSP": {"EMPLEADO": "E1", "Prestamo": "L1", "F_Prestamo": "2026-01-10", "Vlr_Prestamo": 1000000,)"
    R"( "Amortizacion": 30, "Pag_Interes": "A", "I": 24, "F_Ult_Dscto": "2026-05-15", "Cuota": 50000,)"
    R"( "Tasa_Seg": 1.2, "Tp_Ano": "J"}, "CMP": {"Cpto_K": "K001", "Cpto_I": "I001", "Cpto_S": "S001",)"
    R"( "Cpto_KN": "K002"}, "balance": 400000})";

std::string With(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Line 1 the sections, line 2 the period, then one loan a line.
std::string ScenarioOf(const std::vector<std::string>& loans,
                       const std::string& period = "2026-06-01\", \"F_Fin\": \"2026-06-30",
                       double days_paid = 30, bool due_by_date = false) {
  std::string s = R"({"payroll_type": {"dias_p": )" + std::to_string(days_paid) +
                  R"(}, "concepts": ["K001", "I001", "S001"], "variables": [)" +
                  (due_by_date ? R"({"name": "Msp:CtlPag", "concept": "K001", "value": "S"})" : "") + "],\n";
  s += R"("period": {"F_Ini": ")" + period + "\"},\n\"loans\": [\n";
  for (std::size_t i = 0; i < loans.size(); ++i) s += loans[i] + (i + 1 < loans.size() ? ",\n" : "\n");
  return s + "]}\n";
}

// "KIND PATH LINE:COLUMN" of each finding, the way the test states them.
std::vector<std::string> Shown(const Findings& f) {
  std::vector<std::string> out;
  for (const Finding& x : f.list) {
    out.push_back(std::string(scenario::FindingName(x.kind)) + " " + scenario::FindingPath(x) + " " +
                  std::to_string(x.line) + ":" + std::to_string(x.column));
  }
  return out;
}

// Line and column of the first `what` on line `line` of `text` (after the
// first `after` on it, when given): the place a finding should name.
std::string PlaceOf(const std::string& text, std::size_t line, const std::string& what,
                    const std::string& after = "") {
  std::size_t start = 0;
  for (std::size_t l = 1; l < line; ++l) start = text.find('\n', start) + 1;
  const std::size_t from = after.empty() ? start : text.find(after, start);
  return std::to_string(line) + ":" + std::to_string(text.find(what, from) - start + 1);
}

Findings Check(const std::string& text, unsigned jobs = 1) {
  scenario::Scenario s;
  std::string error;
  EXPECT_TRUE(scenario::ParseScenario(text, "t.json", s, error)) << error;
  Findings f;
  EXPECT_TRUE(run::CheckScenario(s, jobs, PlausibilityCheck::Keep::kAll, f, error)) << error;
  scenario::PlaceFindings(text, f.list);
  return f;
}

TEST(Plausibility, EachKindFoundAndPlaced) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> expected;  // filled from the text below
  };
  std::vector<Case> cases;
  const auto add = [&](const char* what, const std::string& text, std::vector<std::string> expected) {
    cases.push_back({what, text, std::move(expected)});
  };
  {
    const std::string t = ScenarioOf({kGood});
    add("a plain loan", t, {});
  }
  {
    const std::string t = ScenarioOf({With(kGood, "\"Cuota\": 50000, ", "")});
    add("no Cuota: the MSP object", t,
        {"no-installment loans[0].MSP.Cuota " + PlaceOf(t, 4, "{", "\"MSP\"")});
  }
  {
    const std::string t = ScenarioOf({kGood, With(kGood, "\"Cuota\": 50000", "\"Cuota\": 0")});
    add("Cuota 0, due", t,
        {"repeated-loan loans[1].MSP.Prestamo " + PlaceOf(t, 5, "\"Prestamo\""),
         "no-installment loans[1].MSP.Cuota " + PlaceOf(t, 5, "\"Cuota\"")});
  }
  {
    // Paid 15 days, due every 30 from 20 June: not due in June.
    const std::string loan =
        With(With(kGood, "\"Cuota\": 50000", "\"Cuota\": 0"), "2026-05-15", "2026-06-20");
    add("Cuota 0, not due", ScenarioOf({loan}, "2026-06-16\", \"F_Fin\": \"2026-06-30", 15, true), {});
  }
  {
    // Texts that look like structure, and a key written with an escape.
    const std::string loan =
        With(With(kGood, "\"Cuota\": 50000", "\"Cuot\\u0061\": 0"), "\"E1\"", "\"E\\\"{[\\\\\"");
    const std::string t = ScenarioOf({loan});
    add("a key with an escape after texts like structure", t,
        {"no-installment loans[0].MSP.Cuota " + PlaceOf(t, 4, "\"Cuot\\u0061\"")});
  }
  {
    const std::string t = ScenarioOf({With(kGood, "\"Cuota\": 50000", "\"Cuota\": -5000")});
    add("a negative Cuota", t, {"negative-installment loans[0].MSP.Cuota " + PlaceOf(t, 4, "\"Cuota\"")});
  }
  {
    const std::string t = ScenarioOf({With(kGood, "\"I\": 24", "\"I\": 2400"),
                                      With(With(kGood, "\"I\": 24", "\"I\": -1"), "L1", "L2"),
                                      With(With(kGood, "\"I\": 24", "\"I\": 100"), "L1", "L3")});
    add("rates of 2400 %, -1 % and 100 %", t,
        {"implausible-rate loans[0].MSP.I " + PlaceOf(t, 4, "\"I\""),
         "implausible-rate loans[1].MSP.I " + PlaceOf(t, 5, "\"I\"")});
  }
  {
    const std::string t = ScenarioOf({With(kGood, "\"Cpto_K\": \"K001\"", "\"Cpto_K\": \"Z999\"")});
    add("a capital concept not in the concept file", t,
        {"unknown-concept loans[0].CMP.Cpto_K " + PlaceOf(t, 4, "\"Cpto_K\"")});
  }
  {
    const std::string t =
        ScenarioOf({With(kGood, "\"F_Prestamo\": \"2026-01-10\"", "\"F_Prestamo\": \"2026-07-01\"")});
    add("a loan dated after its period", t,
        {"loan-after-period loans[0].MSP.F_Prestamo " + PlaceOf(t, 4, "\"F_Prestamo\"")});
  }
  {
    const std::string t =
        ScenarioOf({With(kGood, "\"balance\": 400000", "\"balance\": 0"),
                    With(With(kGood, "\"balance\": 400000", "\"balance\": -3"), "L1", "L2")});
    add("balances of 0 and below that deduct", t,
        {"deducts-without-balance loans[0].balance " + PlaceOf(t, 4, "\"balance\""),
         "deducts-without-balance loans[1].balance " + PlaceOf(t, 5, "\"balance\"")});
  }
  {
    const std::string t = ScenarioOf({kGood, "{}", With(kGood, "L1", "L2"), kGood, "{}"});
    add("{} twice, and a loan given three times", t,
        {"empty-loan loans[1] " + PlaceOf(t, 5, "{"),
         "repeated-loan loans[3].MSP.Prestamo " + PlaceOf(t, 7, "\"Prestamo\""),
         "empty-loan loans[4] " + PlaceOf(t, 8, "{")});
  }
  {
    const std::string t = ScenarioOf({kGood}, "2026-06-01\", \"F_Fin\": \"2026-05-31");
    add("a period that ends before it starts", t,
        {"period-ends-before-start period.F_Fin " + PlaceOf(t, 2, "\"F_Fin\"")});
  }
  {
    const std::string t = ScenarioOf({kGood}, "2026-06-01\", \"F_Fin\": \"2026-07-31");
    add("61 days for a payroll type of 30", t, {"period-length period.F_Fin " + PlaceOf(t, 2, "\"F_Fin\"")});
  }
  {
    add("28 days for 30, 16 for 15", ScenarioOf({kGood}, "2026-02-01\", \"F_Fin\": \"2026-02-28"), {});
    add("16 days for 15", ScenarioOf({kGood}, "2026-07-16\", \"F_Fin\": \"2026-07-31", 15), {});
  }
  for (const Case& c : cases) {
    const Findings f = Check(c.text);
    EXPECT_EQ(Shown(f), c.expected) << c.what << "\n" << c.text;
    EXPECT_EQ(f.total(), c.expected.size()) << c.what;
  }
}

TEST(Plausibility, MessagesAndSummary) {
  const std::string t = ScenarioOf({kGood, With(kGood, "\"Cuota\": 50000", "\"Cuota\": 0")});
  const Findings f = Check(t);
  ASSERT_EQ(f.list.size(), 2u);
  EXPECT_EQ(
      scenario::FindingMessage("t.json", f.list[1]),
      "t.json:" + PlaceOf(t, 5, "\"Cuota\"") +
          ": loans[1].MSP.Cuota: no installment (Cuota 0 or not given) where an installment falls due in "
          "the period (employee E1, loan L1)");
  EXPECT_EQ(f.Summary(), "2 plausibility findings (1 repeated-loan, 1 no-installment): see dorva check");
  EXPECT_EQ(Findings{}.Summary(), "");

  // Rates read back exactly and readably: positional, scientific beyond.
  const std::vector<std::pair<std::string, std::string>> rates = {
      {"2400.5", "2400.5"},
      {"-0.000001", "-0.000001"},
      {"1e308", "1e+308"},
      {"-2.5e-7", "-2.5e-07"},
      {"123456789012345678", "1.2345678901234568e+17"}};
  for (const auto& [json, shown] : rates) {
    const Findings r = Check(ScenarioOf({With(kGood, "\"I\": 24", "\"I\": " + json)}));
    ASSERT_EQ(r.list.size(), 1u) << json;
    EXPECT_EQ(r.list[0].what, "a rate of " + shown + " % a year, outside 0 to 100 %");
  }
}

// Repeats spread over the loans, checked on several threads in any order
// and found on several: each pair named against its first loan, in
// scenario order, whichever thread met it first.
TEST(Plausibility, RepeatsTheSameOnEveryNumberOfThreads) {
  std::vector<std::string> loans;
  for (int i = 0; i < 6000; ++i) {
    const int pair = (i % 7 == 3) ? i % 50 : i;  // every seventh loan repeats one of the first 50
    loans.push_back(With(kGood, "\"L1\"", "\"L" + std::to_string(pair) + "\""));
  }
  scenario::Scenario s;
  std::string error;
  ASSERT_TRUE(scenario::ParseScenario(ScenarioOf(loans), "t.json", s, error)) << error;
  auto find = [&](unsigned threads) {
    PlausibilityCheck check(s, s.loans.size(), PlausibilityCheck::Keep::kAll, threads, 512);
    std::vector<std::thread> started;
    for (unsigned t = 0; t < threads; ++t) {
      started.emplace_back([&, t] {
        for (std::size_t i = s.loans.size() - 1 - t; i < s.loans.size();
             i -= std::min<std::size_t>(threads, i + 1))
          check.CheckLoan(i, s.loans[i], {});
      });
    }
    for (std::thread& t : started) t.join();
    std::vector<std::string> found;
    for (const Finding& x : check.Finish(&s.loans).list)
      found.push_back(scenario::FindingMessage("t.json", x));
    return found;
  };
  const std::vector<std::string> one = find(1);
  ASSERT_EQ(one.size(), 850u);  // the sevenths from loans[52] on
  EXPECT_EQ(one[0],
            "t.json: loans[52].MSP.Prestamo: the same employee and loan as loans[2]: deducted again in "
            "the same period (employee E1, loan L2)");
  for (const unsigned threads : {3u, 8u}) EXPECT_EQ(find(threads), one) << threads << " threads";
}

// A loan's pair and its concepts are read from the record's bytes as
// EmployeeCode, LoanNumber and the concept key give them: up to the first
// NUL, trailing spaces off, whatever follows; the repeats counted from
// hashes alone (a run's count) are those of the texts compared.
TEST(Plausibility, PairsAndConceptsAreTheTextsWhateverBytesFollowThem) {
  scenario::Scenario s;
  std::string error;
  ASSERT_TRUE(scenario::ParseScenario(ScenarioOf({}), "t.json", s, error)) << error;
  const std::string longest(DORVA_MSP_PRESTAMO_WIDTH - 1, 'N');
  struct Field {
    std::string text;   // stored as codec::StoreText does
    std::string after;  // bytes put after its NUL, when they fit
  };
  const std::vector<std::pair<Field, Field>> pairs = {
      {{"E1", ""}, {"L1", ""}},
      {{"E1", ""}, {"L1   ", ""}},   // the same pair
      {{"E1 ", "X"}, {"L1", "L2"}},  // the same pair
      {{"E1", ""}, {"L1 X", ""}},
      {{"E1", ""}, {"L", "1"}},
      {{"E", ""}, {"1L1", ""}},
      {{std::string(DORVA_MSP_EMPLEADO_WIDTH - 1, 'E'), ""}, {longest, ""}},
      {{std::string(DORVA_MSP_EMPLEADO_WIDTH - 1, 'E'), ""}, {longest.substr(1) + "M", ""}},
      {{std::string(DORVA_MSP_EMPLEADO_WIDTH - 1, 'E'), ""},
       {longest + "tail", ""}},  // cut to the field: a repeat
      {{"E1\t", ""}, {"L1", ""}},
      {{" E1", ""}, {"L1", ""}},
  };
  const auto store = [](unsigned char* at, std::size_t width, const Field& f) {
    codec::StoreText(at, width, f.text);
    const std::size_t end = std::min(f.text.size(), width - 1) + 1;
    for (std::size_t k = 0; k < f.after.size() && end + k < width; ++k) at[end + k] = f.after[k];
  };
  for (const auto& [employee, number] : pairs) {
    scenario::LoanImage& loan = s.loans.AppendBlank();
    store(loan.msp.data() + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH, employee);
    store(loan.msp.data() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH, number);
    loan.balance = 1;
  }
  std::size_t repeats = 0;
  for (std::size_t i = 0; i < s.loans.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (scenario::EmployeeCode(s.loans[i]) == scenario::EmployeeCode(s.loans[j]) &&
          scenario::LoanNumber(s.loans[i]) == scenario::LoanNumber(s.loans[j])) {
        ++repeats;
        break;
      }
    }
  }
  ASSERT_EQ(repeats, 3u);
  for (const PlausibilityCheck::Keep keep :
       {PlausibilityCheck::Keep::kCounts, PlausibilityCheck::Keep::kAll}) {
    PlausibilityCheck check(s, s.loans.size(), keep);
    for (std::size_t i = 0; i < s.loans.size(); ++i) check.CheckLoan(i, s.loans[i], {});
    const Findings f = check.Finish(&s.loans);
    EXPECT_EQ(f.counts[static_cast<std::size_t>(scenario::FindingKind::kRepeatedLoan)], repeats);
  }

  // The concept file holds K001, I001 and S001; a key is a code's first
  // four characters, trailing spaces off.
  struct Concept {
    std::string text, after;
    bool known;
  };
  const Concept concepts[] = {
      {"K001", "", true},  {"K001", "Z9", true}, {"K001 more", "", true}, {"K00", "1", false},
      {"K01 ", "", false}, {"K0", "01", false},  {"", "K001", true},      {"    ", "", true},
      {"k001", "", false}, {" K001", "", false}, {"K001\x80", "", true},
  };
  for (const Concept& c : concepts) {
    scenario::Scenario one;
    ASSERT_TRUE(scenario::ParseScenario(ScenarioOf({kGood}), "t.json", one, error)) << error;
    store(one.loans[0].cmp.data() + DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH, {c.text, c.after});
    PlausibilityCheck check(one, 1, PlausibilityCheck::Keep::kAll);
    check.CheckLoan(0, one.loans[0], {});
    const Findings f = check.Finish(&one.loans);
    EXPECT_EQ(f.counts[static_cast<std::size_t>(scenario::FindingKind::kUnknownConcept)], c.known ? 0u : 1u)
        << "\"" << c.text << "\"";
  }
}

TEST(Plausibility, CheckingLeavesTheScenarioAsItWas) {
  scenario::Scenario s;
  std::string error;
  const std::string t = ScenarioOf({With(kGood, "\"F_Ult_Dscto\": \"2026-05-15\"", "\"F_Ult_Dscto\": null")});
  ASSERT_TRUE(scenario::ParseScenario(t, "t.json", s, error)) << error;
  const auto before = s.loans[0].msp;
  Findings f;
  ASSERT_TRUE(run::CheckScenario(s, 1, PlausibilityCheck::Keep::kCounts, f, error)) << error;
  EXPECT_EQ(s.loans[0].msp, before);
}

}  // namespace
}  // namespace dorva::testing
