// Unit tests of the parts of `dorva run`: how the loader fills the record
// images, the writer's round trip, the balance look-up for other loans and
// CSV quoting.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "dorva/field_codec.hpp"
#include "run/balance_index.h"
#include "run/results_csv.h"
#include "scenario/json_string.h"
#include "scenario/scenario_loader.h"
#include "scenario/scenario_writer.h"

namespace dorva {
namespace {

using namespace scenario;  // NOLINT(google-build-using-namespace)
using namespace run;       // NOLINT(google-build-using-namespace)

// A failed parse is recorded with EXPECT_TRUE, because gtest's ASSERT macros need a function
// returning void. The test therefore goes on with whatever `s` holds, which is why callers that
// index into the result check its size first.
Scenario Parse(const std::string& json) {
  Scenario s;
  std::string error;
  EXPECT_TRUE(ParseScenario(json, "t.json", s, error)) << error;
  return s;
}

// `fields` is spliced in unchecked as the inside of the MSP object, so it must be valid JSON
// members with their quotes: `"Cuota":1` gives `{"loans":[{"MSP":{"Cuota":1}}]}`.
std::string MspJson(const std::string& fields) { return R"({"loans":[{"MSP":{)" + fields + "}}]}"; }

TEST(ScenarioLoader, FieldsAreStoredAsTheRecordHoldsThem) {
  struct Case {
    std::string name;
    std::string fields;
    int offset;
    // The length of this list also decides how much of the record is compared: bytes after it are
    // not looked at.
    std::vector<unsigned char> bytes;
  };
  // Multi-byte values are listed low byte first. The year 2026 is 0x07EA, so 2026-02-28 is 28, 2,
  // 0xEA, 0x07; 0.5 is 0x3FE0000000000000, so its two non-zero bytes come last.
  const std::vector<Case> cases = {
      {"a date as day, month, little-endian year",
       R"("F_Ult_Int":"2026-02-28")",
       DORVA_MSP_F_ULT_INT,
       {28, 2, 0xEA, 0x07}},
      {"the first day of the range", R"("F_Prestamo":"0001-01-01")", DORVA_MSP_F_PRESTAMO, {1, 1, 1, 0}},
      {"the last day of the range",
       R"("F_Prestamo":"9999-12-31")",
       DORVA_MSP_F_PRESTAMO,
       {31, 12, 0x0F, 0x27}},
      {"29 February of a leap year",
       R"("F_Prestamo":"2024-02-29")",
       DORVA_MSP_F_PRESTAMO,
       {29, 2, 0xE8, 0x07}},
      {"null is no date", R"("F_Ult_Int":null)", DORVA_MSP_F_ULT_INT, {0, 0, 0, 0}},
      {"an empty text is no date", R"("F_Ult_Int":"")", DORVA_MSP_F_ULT_INT, {0, 0, 0, 0}},
      {"a missing date is no date", R"("Cuota":1)", DORVA_MSP_F_ULT_INT, {0, 0, 0, 0}},
      {"a negative whole, little-endian", R"("Per_I":-2)", DORVA_MSP_PER_I, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"the largest whole", R"("Amortizacion":2147483647)", DORVA_MSP_AMORTIZACION, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"a text, NUL-filled to its width", R"("Tp_Ano":"J")", DORVA_MSP_TP_ANO, {'J', 0}},
      {"a text of full width", R"("Pag_Interes":"V")", DORVA_MSP_PAG_INTERES, {'V', 0}},
      {"a missing text is blank", R"("Cuota":1)", DORVA_MSP_EMPLEADO, std::vector<unsigned char>(21, 0)},
      {"a real as its IEEE bytes", R"("Cuota":0.5)", DORVA_MSP_CUOTA, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scenario s = Parse(MspJson(c.fields));
    // Indexing loans[0] below needs this to stop the test; it ends the whole test, so the cases
    // after a failing one are not run.
    ASSERT_EQ(s.loans.size(), 1u);
    // Cuts the field out of the raw image rather than reading it through a codec, so a mistake
    // shared by storing and reading could not hide. `offset` plus the number of expected bytes
    // must stay within the image.
    const std::vector<unsigned char> got(
        s.loans[0].msp.begin() + c.offset,
        s.loans[0].msp.begin() + c.offset + static_cast<long>(c.bytes.size()));
    EXPECT_EQ(got, c.bytes);
  }
}

// Every real is the double nearest to its decimal text, as from_chars reads it.
TEST(ScenarioLoader, RealsAreCorrectlyRounded) {
  // Several of these sit at the edges of a double. 9007199254740993 is 2^53 + 1, halfway between
  // two doubles, and rounds to the even one, 9007199254740992; 5e-324 gives the smallest subnormal
  // and 1.7976931348623157e308 the largest finite value; 12345678901234567890 has more digits than
  // a double can hold exactly.
  const std::vector<std::string> numbers = {"0.1",
                                            "50123.25",
                                            "-0.000001",
                                            "999999999999999",
                                            "1234567890.12345",
                                            "0.30000000000000004",
                                            "1e300",
                                            "5e-324",
                                            "2.5e-3",
                                            "12345678901234567890",
                                            "-0",
                                            "0.000000000000000000000001",
                                            "1.7976931348623157e308",
                                            "9007199254740993",
                                            "123456.7890123"};
  for (const std::string& n : numbers) {
    SCOPED_TRACE(n);
    // from_chars leaves this at 0 when the text is out of range, and its result code is not looked
    // at, so numbers added to the list must be within the range of a double.
    double expected = 0;
    std::from_chars(n.data(), n.data() + n.size(), expected);
    const Scenario s = Parse(R"({"loans":[{"balance":)" + n + "}]}");
    // Compared as bits because == takes -0 and 0 for equal: the "-0" case must keep its sign bit.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(s.loans[0].balance), std::bit_cast<std::uint64_t>(expected));
  }
  // Below the smallest subnormal the nearest double is zero.
  EXPECT_EQ(Parse(R"({"loans":[{"balance":1e-400}]})").loans[0].balance, 0.0);
}

TEST(ScenarioLoader, VariableValuesBecomeTheTextTheLookUpAnswers) {
  struct Case {
    std::string name;
    // JSON source, not the decoded value: a string case carries its own quotes, a number none.
    std::string value;
    std::string text;
  };
  // The 21-digit integer fits neither 64 bits nor a double exactly, so its digits survive only if
  // they are kept as text. Reals are rewritten instead: 1.50 loses its last zero and 2.5e-3
  // becomes 0.0025.
  const std::vector<Case> cases = {
      {"a string as it is", R"("  S ")", "  S "},
      {"an integer as its digits", "1", "1"},
      {"a long integer as its digits", "123456789012345678901", "123456789012345678901"},
      {"a negative integer", "-5", "-5"},
      {"negative zero as 0", "-0", "0"},
      {"a trailing zero dropped", "1.50", "1.5"},
      {"an exponent written out", "1e2", "100"},
      {"a small real in positional form", "2.5e-3", "0.0025"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scenario s =
        Parse(R"({"variables":[{"name":"Seguro","concept":"S001","value":)" + c.value + R"(}],"loans":[]})");
    ASSERT_EQ(s.variables.size(), 1u);
    EXPECT_EQ(s.variables[0].value, c.text);
  }
}

TEST(ScenarioLoader, FailureLeavesNothingOfTheScenario) {
  Scenario s;
  std::string error;
  // The concept and the first loan are valid and stand before the error, so there is something to
  // discard. Column 56, counted from 1, is the opening quote of "x"; loans[1], counted from 0, is
  // the second loan.
  EXPECT_FALSE(
      ParseScenario(R"({"concepts":["K001"],"loans":[{"balance":1},{"balance":"x"}]})", "t.json", s, error));
  EXPECT_EQ(error, "t.json:1:56: loans[1].balance: expected a number, found a string");
  EXPECT_TRUE(s.loans.empty());
  EXPECT_TRUE(s.concepts.empty());
}

// What the writer writes reads back as the same records, and writing that
// again gives the same text.
TEST(ScenarioWriter, WrittenScenarioReadsBackTheSame) {
  const std::string json = R"({
    "period": {"F_Ini": "2026-06-01", "F_Fin": "2026-06-30"},
    "payroll_type": {"dias_p": 29.5, "fac_seg": -1, "div_seg": 1e-7},
    "concepts": ["K001", "S\"1", ""],
    "variables": [{"name": "Msp:CtlPag", "concept": "K001", "value": "S\u00e9\\"},
                  {"name": "ÉCHEC", "concept": "K001", "value": 0.1}],
    "loans": [
      {"MSP": {"EMPLEADO": "Doe, \"J\"\\", "Prestamo": "Préstamo ✓", "F_Prestamo": "0001-01-01",
               "Vlr_Prestamo": 1.7976931348623157e308, "Amortizacion": -2147483648, "I": 5e-324,
               "F_Ult_Int": "9999-12-31", "Cuota": -0.25, "Tp_Ano": "J"},
       "CMP": {"Cpto_K": "K001XYZAB", "Vlr_I_Exc": 0.30000000000000004},
       "balance": 123456789.125},
      {}
    ]})";
  const Scenario first = Parse(json);
  const std::string written = ScenarioJson(first);
  const Scenario second = Parse(written);
  // These comparisons set the second reading against the first, not against the JSON above; the
  // fragments searched for at the end tie the written text to known values.
  EXPECT_EQ(second.cpr, first.cpr);
  EXPECT_EQ(second.tnm, first.tnm);
  EXPECT_EQ(second.concepts, first.concepts);
  // The loop indexes both lists by the size of the first, so unequal sizes must end the test here.
  ASSERT_EQ(second.variables.size(), first.variables.size());
  for (std::size_t i = 0; i < first.variables.size(); ++i) {
    EXPECT_EQ(second.variables[i].name, first.variables[i].name);
    EXPECT_EQ(second.variables[i].concept_code, first.variables[i].concept_code);
    EXPECT_EQ(second.variables[i].value, first.variables[i].value);
  }
  ASSERT_EQ(second.loans.size(), first.loans.size());
  for (std::size_t i = 0; i < first.loans.size(); ++i) {
    EXPECT_EQ(second.loans[i].msp, first.loans[i].msp) << i;
    EXPECT_EQ(second.loans[i].cmp, first.loans[i].cmp) << i;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(second.loans[i].balance),
              std::bit_cast<std::uint64_t>(first.loans[i].balance));
  }
  // Only the writer's own two texts can be equal: the input above differs in spacing, leaves
  // fields out and spells some values otherwise.
  EXPECT_EQ(ScenarioJson(second), written);
  // Every field is written, reals without exponent, missing dates as null.
  EXPECT_NE(written.find(R"("F_Ult_Dscto":null)"), std::string::npos);
  // The input gave this as 1e-7.
  EXPECT_NE(written.find(R"("div_seg":0.0000001)"), std::string::npos);
  EXPECT_NE(written.find(R"("EMPLEADO":"Doe, \"J\"\\")"), std::string::npos);
  EXPECT_NE(written.find(R"("value":"Sé\\")"), std::string::npos);
}

TEST(JsonString, QuotesBackslashesAndControlCharactersAreEscaped) {
  struct Case {
    std::string text;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"K001 ", R"("K001 ")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", R"("\u007f")"},
      {" ~\xC3\xA9", "\" ~\xC3\xA9\""},
  };
  for (const Case& c : cases) {
    // Starting with "x" shows that the text is added after what the string already holds.
    std::string out = "x";
    AppendJsonString(out, c.text);
    EXPECT_EQ(out, "x" + c.written);
  }
}

// Each tuple is concept, loan number, balance, and the order of the list is the order of the
// loans, on which the first-match rule depends. Fields not set here stay as AppendBlank made them.
LoanArray Loans(const std::vector<std::tuple<std::string, std::string, double>>& loans) {
  LoanArray array;
  for (const auto& [concept_code, number, balance] : loans) {
    LoanImage& l = array.AppendBlank();
    codec::StoreText(l.cmp.data() + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH, concept_code);
    codec::StoreText(l.msp.data() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH, number);
    l.balance = balance;
  }
  return array;
}

TEST(BalanceIndex, AnswersTheFirstMatchingLoanInTheFileElseZero) {
  // The rows are made to collide or nearly so: the first two share a key with different balances,
  // "K001XYZ" falls under K001 once cut to 4 characters, "L-2  " has spaces at its end, and " K03"
  // differs from K03 by its leading space.
  const LoanArray loans = Loans({{"K001", "L-1", 100},
                                 {"K001", "L-1", 200},
                                 {"K001XYZ", "L-2  ", 300},
                                 {"K002", "L-1", 400},
                                 {" K03", "L-3", 500}});
  struct Case {
    std::string name;
    std::string concept_code;
    std::string loan;
    double balance;
  };
  // For example, K001 with L-2 passes over both L-1 rows and meets the third, whose concept cut to
  // 4 characters is K001 and whose number without its end spaces is L-2, so the answer is 300. An
  // answer of 0 stands for no match and cannot be told from a matching loan whose balance is 0.
  const std::vector<Case> cases = {
      {"the first of two loans with one key", "K001", "L-1", 100},
      {"the concept compared on its first 4 characters", "K001", "L-2", 300},
      {"trailing spaces of the loan number ignored", "K001", "L-2   ", 300},
      {"trailing spaces of the concept ignored", "K002  ", "L-1", 400},
      {"leading spaces count", "K03", "L-3", 0},
      {"case counts", "k001", "L-1", 0},
      {"no such loan", "K009", "L-9", 0},
  };
  // One index serves all the cases, so an answer must not depend on the look-ups made before it.
  BalanceIndex index(loans);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(index.Find(c.concept_code, c.loan), c.balance);
  }
}

TEST(ResultsCsv, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    std::string name;
    std::string field;
    std::string written;
  };
  // Four characters call for quotes: comma, double quote, line feed and carriage return. Each
  // inner double quote is written twice, so `say "hi"` becomes `"say ""hi"""`, its last three
  // quotes being the doubled one and the closing one.
  const std::vector<Case> cases = {
      {"plain text stays bare", "E1001", "E1001"},
      {"an empty field stays empty", "", ""},
      {"spaces need no quotes", " a b ", " a b "},
      {"a comma is quoted", "a,b", "\"a,b\""},
      {"a double quote is doubled inside quotes", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a line feed is quoted", "a\nb", "\"a\nb\""},
      {"a carriage return is quoted", "a\rb", "\"a\rb\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stands for a row already begun: the field must be added after it, and the expected text
    // shows that no separator is written with it, which leaves commas to the caller.
    std::string out = "x,";
    AppendCsvField(out, c.field);
    EXPECT_EQ(out, "x," + c.written);
  }
}

}  // namespace
}  // namespace dorva
