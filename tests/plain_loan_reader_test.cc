// The plain loan reader against the general reader (rapidjson under the
// scenario's state machine), element by element: whatever the plain reader
// takes, the general one takes into the same bytes; what the general one
// refuses, the plain one never takes; and the element reader that puts the
// two together gives exactly what the general one gives, on valid, tricky,
// invalid and randomly damaged elements.
#include "scenario/plain_loan_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "scenario/scenario.h"
#include "scenario/scenario_parser.h"

namespace dorva::testing {
namespace {

using scenario::ElementReading;
using scenario::LoanArray;
using scenario::LoanImage;

struct Outcome {
  std::size_t taken = 0;  // bytes; 0 when refused or declined
  LoanImage loan;
};

bool SameBytes(const LoanImage& a, const LoanImage& b) {
  return a.msp == b.msp && a.cmp == b.cmp && std::memcmp(&a.balance, &b.balance, sizeof a.balance) == 0;
}

// A copy of `element` as the readers are given it: NUL-terminated, then
// padded.
std::string Padded(std::string_view element) {
  std::string text(element);
  text.append(16, '\0');
  return text;
}

Outcome ByElementReader(std::string_view element, ElementReading how) {
  LoanArray loans;
  loans.AppendBlank();
  std::string text = Padded(element);
  scenario::LoanElementReader reader(loans, 0, how);
  Outcome out;
  out.taken = reader.Read(text.data());
  out.loan = loans[0];
  return out;
}

Outcome General(std::string_view element) { return ByElementReader(element, ElementReading::kGeneralOnly); }

Outcome Plain(std::string_view element) {
  const std::string text = Padded(element);
  Outcome out;
  out.taken = scenario::ReadPlainLoan(text.data(), out.loan);
  EXPECT_EQ(text, Padded(element)) << "the plain reader wrote to its text";
  return out;
}

// Checks the three readers against each other on one element; returns
// whether the plain reader took it.
bool Agree(std::string_view element) {
  const Outcome general = General(element);
  const Outcome plain = Plain(element);
  const Outcome both = ByElementReader(element, ElementReading::kPlainFirst);
  if (plain.taken != 0) {
    EXPECT_EQ(plain.taken, general.taken)
        << "taken by the plain reader only, or a different length: " << element;
    EXPECT_TRUE(SameBytes(plain.loan, general.loan)) << "different bytes: " << element;
  }
  EXPECT_EQ(both.taken, general.taken) << element;
  if (general.taken != 0) {
    EXPECT_TRUE(SameBytes(both.loan, general.loan)) << element;
  }
  return plain.taken != 0;
}

// A loan as the scenario generator writes it, with `msp`, `cmp` and
// `balance` in place of the values where given.
std::string Loan(const std::string& msp_extra = "", const std::string& balance = "81963090") {
  return R"({ "MSP": { "EMPLEADO": "E0000001", "Prestamo": "L-00000002", "F_Prestamo": "2025-04-26", )"
         R"("Vlr_Prestamo": 66334000, "Amortizacion": 30, "Pag_Interes": " ", "I": 15.21, "Per_I": 30, )"
         R"("F_Ult_Dscto": "2026-05-26", "F_Ult_Int": null, "Cuota": 182500, "Tasa_Seg": 1.9, "Tp_Ano": "J")" +
         msp_extra +
         R"( },
      "CMP": { "Cpto_K": "K002", "Cpto_I": "I001", "Vlr_I_Exc": 0, "Cpto_S": "S009", "Vlr_Min_Seg": 1500000, "Cpto_KN": "KN01" },
      "balance": )" +
         balance + " }";
}

// Valid elements; `plain` tells whether the plain reader is meant to take
// them (else it declines and the general reader reads them).
struct Valid {
  const char* what;
  std::string element;
  bool plain;
};

TEST(PlainLoanReaderTest, ValidElementsReadAsTheGeneralReaderReadsThem) {
  const Valid cases[] = {
      {"the generator's form", Loan(), true},
      {"no white space",
       R"({"MSP":{"EMPLEADO":"E1","Prestamo":"L-1","F_Prestamo":"2026-01-10","Vlr_Prestamo":1000000,)"
       R"("Amortizacion":30,"Pag_Interes":"A","I":24,"Per_I":0,"F_Ult_Dscto":"2026-05-15","F_Ult_Int":null,)"
       R"("Cuota":50000,"Tasa_Seg":1.2,"Tp_Ano":"J"},"CMP":{"Cpto_K":"K001","Cpto_I":"I001","Vlr_I_Exc":0,)"
       R"("Cpto_S":"S001","Vlr_Min_Seg":0,"Cpto_KN":"K002"},"balance":400000})",
       true},
      {"white space everywhere",
       "{ \n\t\"MSP\" \r\n :\t{ \"EMPLEADO\"\n:\n\"E1\" \t, \"F_Ult_Int\" :  \"2026-05-01\"  ,\"I\"  "
       ":\r\n-0.5\n}"
       " ,\n\n\"balance\"\t:\t7\r\n}",
       true},
      {"keys in any order",
       R"({"balance": 1.5, "CMP": {"Cpto_KN": "K9", "Cpto_K": "K1"}, "MSP": {"Tp_Ano": "C", "Per_I": 15, )"
       R"("EMPLEADO": "E9", "F_Prestamo": "2024-02-29", "Cuota": 12.25}})",
       true},
      {"empty objects", R"({})", true},
      {"empty records", R"({"MSP": {}, "CMP": {}})", true},
      {"no dates: null and empty", R"({"MSP": {"F_Prestamo": null, "F_Ult_Dscto": "", "F_Ult_Int": null}})",
       true},
      {"negative zero",
       R"({"MSP": {"Vlr_Prestamo": -0, "I": -0.0, "Per_I": -0, "Amortizacion": 0}, "balance": -0})", true},
      {"the largest wholes", R"({"MSP": {"Amortizacion": 2147483647, "Per_I": -2147483648}})", true},
      {"15 digits, the most taken plainly",
       R"({"MSP": {"Vlr_Prestamo": 123456789012345, "I": 0.12345678901234, "Cuota": -99999999.9999999}})",
       true},
      {"small fractions", R"({"MSP": {"I": 0.00000000000001, "Tasa_Seg": 0.1}, "balance": 0.3})", true},
      {"16 digits", R"({"MSP": {"Vlr_Prestamo": 1234567890123456}})", false},
      {"many digits", R"({"MSP": {"I": 3.14159265358979323846264338327950288}})", false},
      {"a large whole-valued real", R"({"balance": 12345678901234567890123})", false},
      {"exponents", R"({"MSP": {"Cuota": 5e4, "I": 1E-3, "Tasa_Seg": 2.5e+2}, "balance": 1e-400})", false},
      {"a whole with an exponent is no whole, but a real may have one", R"({"MSP": {"I": 24e0}})", false},
      {"escapes in a text", R"({"MSP": {"EMPLEADO": "E\u0030\u0031", "Prestamo": "a\"b\\c\/d"}})", false},
      {"an escaped date", R"({"MSP": {"F_Prestamo": "2026\u002d01-10"}})", false},
      {"an escaped key", R"({"MSP": {"EMPLEAD\u004f": "E1"}})", false},
      {"UTF-8 in a text",
       "{\"MSP\": {\"EMPLEADO\": \"Jos\xc3\xa9 \xf0\x9f\x98\x80\", \"Prestamo\": \"\xe2\x82\xac 1\"}}", true},
      {"UTF-8 through an escape", R"({"MSP": {"EMPLEADO": "Jos\u00e9 \ud83d\ude00"}})", false},
      {"texts as wide as their fields",
       R"({"MSP": {"Prestamo": "12345678901234567890123456789012345678901234567890123456", )"
       R"("EMPLEADO": "12345678901234567890", "Pag_Interes": "V"}, "CMP": {"Cpto_I": "I001", "Cpto_S": "123456789012"}})",
       true},
      {"texts of 15, 16 and 17 bytes",
       R"({"MSP": {"EMPLEADO": "123456789012345", "Prestamo": "1234567890123456"}, )"
       R"("CMP": {"Cpto_S": "12345678901"}, "balance": 16})",
       true},
      {"a text of 17 bytes", R"({"MSP": {"Prestamo": "12345678901234567"}})", true},
      {"blank texts", R"({"MSP": {"EMPLEADO": "", "Pag_Interes": " ", "Tp_Ano": ""}})", true},
      {"a text of printable ASCII bytes",
       R"({"MSP": {"Prestamo": " !#$%&'()*+,-./:;<=>?@[]^_`{|}~ abcdef"}})", true},
      {"white space before the element", R"( {"MSP": {}})", false},
      {"leap days",
       R"({"MSP": {"F_Prestamo": "2000-02-29", "F_Ult_Dscto": "0001-01-01", "F_Ult_Int": "9999-12-31"}})",
       true},
  };
  for (const Valid& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(General(c.element).taken, 0u) << "the case is meant to be valid: " << c.element;
    EXPECT_EQ(Agree(c.element), c.plain) << c.element;
  }
}

// Reals and wholes of every length from 1 to 17 digits, the point at every
// place, signed and not: the same bits as the general reader's conversion,
// and the plain reader takes every one of at most 15 digits.
TEST(PlainLoanReaderTest, NumbersOfEveryLengthConvertAsTheGeneralReader) {
  std::mt19937 rng(7);
  for (std::size_t length = 1; length <= 17; ++length) {
    for (int draw = 0; draw < 20; ++draw) {
      std::string digits;
      for (std::size_t i = 0; i < length; ++i) digits.push_back(static_cast<char>('0' + rng() % 10));
      if (length > 1 && digits[0] == '0') digits[0] = '1';
      for (std::size_t point = 0; point < length; ++point) {
        const std::string number =
            (draw % 2 ? "-" : "") +
            (point == 0 ? digits : digits.substr(0, point) + "." + digits.substr(point));
        // A whole where it fits a signed 32-bit whole.
        const bool whole = point == 0 && length <= 9;
        const std::string element = R"({"MSP": {"I": )" + number + (whole ? R"(, "Per_I": )" + number : "") +
                                    R"(}, "balance": )" + number + "}";
        SCOPED_TRACE(element);
        ASSERT_NE(General(element).taken, 0u);
        EXPECT_EQ(Agree(element), length <= 15);
      }
      // Below one: the leading zero counts as a digit.
      const std::string element = R"({"balance": 0.0)" + digits + "}";
      SCOPED_TRACE(element);
      ASSERT_NE(General(element).taken, 0u);
      EXPECT_EQ(Agree(element), length + 2 <= 15);
    }
  }
}

// Invalid elements: the general reader refuses each, so the plain reader
// must decline it and the element reader refuse it.
TEST(PlainLoanReaderTest, InvalidElementsAreNeverTaken) {
  const char* const cases[] = {
      "{\"MSP\": {\"EMPLEADO\": \"E\t1\"}}",  // a control character
      "{\"MSP\": {\"EMPLEADO\": \"E\x01\"}}",
      "{\"MSP\": {\"EMPLEADO\": \"E\x7f\"}}",  // U+007F
      "{\"MSP\": {\"EMPLEADO\": \"1234567890123456\x7f\"}}",
      "{\"MSP\": {\"Prestamo\": \"123456789012345678\x1f\"}}",
      "{\"MSP\": {\"EMPLEADO\": \"Jos\xc3\"}}",  // not UTF-8
      "{\"MSP\": {\"EMPLEADO\": \"\xff\"}}",
      "{\"MSP\": {\"EMPLEADO\": \"\xed\xa0\x80\"}}",  // a surrogate
      R"({"MSP": {"EMPLEADO": "\u0001"}})",
      R"({"MSP": {"Pag_Interes": "AB"}})",  // too long
      R"({"MSP": {"EMPLEADO": "123456789012345678901"}})",
      "{\"MSP\": {\"EMPLEADO\": \"1234567890123456789\xc3\xa9\"}}",
      R"({"CMP": {"Cpto_I": "I0011"}})",
      R"({"MSP": {"EMPLEADOS": "E1"}})",  // unknown keys
      R"({"MSP": {"EMPLEAD": "E1"}})",
      R"({"msp": {}})",
      R"({"MSP": {}, "MSP": {}})",  // given twice
      R"({"MSP": {"I": 1, "I": 1}})",
      R"({"balance": 1, "balance": 1})",
      R"({"MSP": {"I": 1,}})",  // structure
      R"({"MSP": {"I": 1},})",
      R"({"MSP": {"I" 1}})",
      R"({"MSP": {"I": 1 "Per_I": 2}})",
      R"({"MSP" {}})",
      R"({"MSP": [1]})",
      R"([{"MSP": {}}])",
      R"({"MSP": {"I": 1})",
      R"({"MSP": {"I": 1)",
      R"({"MSP": {"EMPLEADO": "E1)",
      R"({"MSP": {"EMPLEADO": "E1"}, "balance": )",
      R"({"MSP": {"EMPLEADO": 1}})",  // types
      R"({"MSP": {"EMPLEADO": null}})",
      R"({"MSP": {"I": "1"}})",
      R"({"MSP": {"I": null}})",
      R"({"MSP": {"I": true}})",
      R"({"MSP": null})",
      R"({"balance": null})",
      R"({"balance": "1"})",
      R"({"MSP": {"Per_I": 30.0}})",  // wholes
      R"({"MSP": {"Per_I": 3e1}})",
      R"({"MSP": {"Per_I": 2147483648}})",
      R"({"MSP": {"Per_I": -2147483649}})",
      R"({"MSP": {"Per_I": 99999999999999999999}})",
      R"({"MSP": {"I": 01}})",  // numbers
      R"({"MSP": {"I": -}})",
      R"({"MSP": {"I": 1.}})",
      R"({"MSP": {"I": .5}})",
      R"({"MSP": {"I": +1}})",
      R"({"MSP": {"I": 1e}})",
      R"({"MSP": {"I": 0x10}})",
      R"({"MSP": {"I": NaN}})",
      R"({"MSP": {"I": 1e400}})",
      R"({"MSP": {"I": --1}})",
      R"({"MSP": {"F_Prestamo": "2026-02-30"}})",  // dates
      R"({"MSP": {"F_Prestamo": "2026-1-01"}})",
      R"({"MSP": {"F_Prestamo": "0000-01-01"}})",
      R"({"MSP": {"F_Prestamo": "2026-13-01"}})",
      R"({"MSP": {"F_Prestamo": "2026-00-10"}})",
      R"({"MSP": {"F_Prestamo": "2026/01/10"}})",
      R"({"MSP": {"F_Prestamo": "2026-01-10 "}})",
      R"({"MSP": {"F_Prestamo": " "}})",
      R"({"MSP": {"F_Prestamo": nul}})",
      R"({"MSP": {"F_Prestamo": 20260110}})",
      "{\"MSP\": {\"F_Prestamo\": \"2026-01-1\x00\"}}",
      "",
      "{",
  };
  for (const char* c : cases) {
    const std::string_view element(c);
    SCOPED_TRACE(std::string(element));
    ASSERT_EQ(General(element).taken, 0u) << "the case is meant to be invalid";
    EXPECT_EQ(Plain(element).taken, 0u);
    EXPECT_EQ(ByElementReader(element, ElementReading::kPlainFirst).taken, 0u);
  }
}

// Elements damaged at random, a byte at a time, from loans of the
// generator's form and of the tricky forms above: the readers agree on
// every one, and the plain reader still takes the most of the undamaged
// ones.
TEST(PlainLoanReaderTest, RandomlyDamagedElementsAgree) {
  const std::string seeds[] = {
      Loan(),
      Loan(R"(, "EMPLEADO": "E1")"),
      Loan("", "-0.0"),
      R"({"balance": 1.5, "CMP": {"Cpto_KN": "K9", "Cpto_K": "K1"}, "MSP": {"Tp_Ano": "C", "Per_I": 15}})",
      R"({"MSP": {"EMPLEADO": "E\u0030", "Prestamo": "12345678901234567", "I": 5e4, "F_Ult_Int": ""}})",
  };
  // Bytes that matter to the readers.
  const char kBytes[] = "\"\\{}[],: \t\n\r0123456789.-+eEnul\x01\x7f\x80\xc3\xa9";
  std::mt19937 rng(20261223);
  int plain = 0;
  int taken = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string e = seeds[rng() % std::size(seeds)];
    const int damage = static_cast<int>(rng() % 3);
    for (int k = 0; k < damage; ++k) {
      const std::size_t at = rng() % e.size();
      switch (rng() % 3) {
        case 0:
          e[at] = kBytes[rng() % (sizeof kBytes - 1)];
          break;
        case 1:
          e.insert(at, 1, kBytes[rng() % (sizeof kBytes - 1)]);
          break;
        default:
          e.erase(at, 1);
      }
    }
    const bool by_plain = Agree(e);
    if (General(e).taken != 0) ++taken;
    if (by_plain) ++plain;
    if (::testing::Test::HasFailure()) break;
  }
  // The plain reader must carry the common case, or the speed is lost.
  EXPECT_GT(taken, 3000);
  EXPECT_GT(plain, taken / 2);
}

}  // namespace
}  // namespace dorva::testing
