// The scenario read by its elements, on one thread and on several, against
// the same file read the ordinary way: the same loans, sections and
// variables byte for byte for every number of threads and every size of
// window, and for an invalid file the same
// message, whatever the fault and wherever it lies. The files mix what the
// structural scan must not be fooled by: escapes, brackets and quotes
// inside strings, odd white space, sections before and after the loans.
#include "scenario/parallel_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/input_file.h"
#include "scenario/loans_scan.h"
#include "scenario/scenario_loader.h"
#include "tests/cli_test_support.h"

namespace dorva::testing {
namespace {

using scenario::LoadOptions;
using scenario::Scenario;

// Texts that tell strings from structure only when escapes are followed.
const char* const kTexts[] = {
    "E001", "a\\\"b", "x\\\\", "{[", "]}", "\\\\\\\"", "},{", "\\u00e9t\\u00e9", "\\/", "  ", "",
};

std::string Loan(std::mt19937& rng, int i) {
  auto text = [&] { return std::string(kTexts[rng() % std::size(kTexts)]); };
  const char* space = (rng() % 4 == 0) ? "\n  " : "";
  std::string s = "{";
  s += space;
  s += "\"MSP\": {\"EMPLEADO\": \"" + text() + "\", \"Prestamo\": \"L-" + std::to_string(i) + text() + "\"";
  s += ", \"F_Prestamo\": \"2026-01-10\", \"Vlr_Prestamo\": " + std::to_string(1000 + i) + ".25";
  s += ", \"Amortizacion\": 30, \"Pag_Interes\": \"A\", \"I\": 24, \"Per_I\": " + std::to_string(i % 40);
  s += ", \"F_Ult_Dscto\": \"2026-05-15\", \"F_Ult_Int\": " + std::string(i % 3 ? "null" : "\"2026-05-01\"");
  s += ", \"Cuota\": 5e4, \"Tasa_Seg\": 1.2, \"Tp_Ano\": \"J\"}";
  if (i % 5 != 0)
    s += ",\t\"CMP\":{\"Cpto_K\":\"K001\",\"Cpto_I\":\"I001\",\"Cpto_S\":\"S001\",\"Cpto_KN\":\"K002\"}";
  s += ", \"balance\": " + std::to_string(i * 7) + space + "}";
  return s;
}

// A valid scenario of `loans` loans; `loans_first` puts the loans before
// every other section; `wide_gaps` puts long runs of white space between
// some loans, so that a range can begin far past the comma before its first
// element.
std::string ScenarioText(int loans, bool loans_first, unsigned seed = 7, bool wide_gaps = false) {
  std::mt19937 rng(seed);
  std::string list = "[";
  for (int i = 0; i < loans; ++i) {
    if (i > 0 && wide_gaps && i % 3 == 0)
      list += ",\n" + std::string(rng() % 700, ' ');
    else if (i > 0)
      list += (i % 7 == 0) ? " ,\n " : ",";
    list += Loan(rng, i);
  }
  list += "]";
  const std::string others =
      "\"period\": {\"F_Ini\": \"2026-06-01\", \"F_Fin\": \"2026-06-30\"},"
      "\"concepts\": [\"K001\", \"I001\", \"S001\"],"
      "\"variables\": [{\"name\": \"Msp:CtlPag\", \"concept\": \"K001\", \"value\": \"[\\\"loans\\\": [\"}]";
  return loans_first ? "{\"loans\" : " + list + ",\n" + others + "}\n"
                     : "{" + others + ", \"loans\":" + list + "}";
}

bool Same(const Scenario& a, const Scenario& b) {
  if (a.cpr != b.cpr || a.tnm != b.tnm || a.concepts != b.concepts || a.loans.size() != b.loans.size())
    return false;
  if (a.variables.size() != b.variables.size()) return false;
  for (std::size_t i = 0; i < a.variables.size(); ++i) {
    if (a.variables[i].name != b.variables[i].name || a.variables[i].value != b.variables[i].value ||
        a.variables[i].concept_code != b.variables[i].concept_code)
      return false;
  }
  for (std::size_t i = 0; i < a.loans.size(); ++i) {
    if (a.loans[i].msp != b.loans[i].msp || a.loans[i].cmp != b.loans[i].cmp ||
        a.loans[i].balance != b.loans[i].balance)
      return false;
  }
  return true;
}

struct Read {
  bool ok;
  std::string error;
  Scenario s;
};

Read Load(const std::string& path, unsigned jobs, std::size_t window) {
  Read r;
  LoadOptions o;
  o.jobs = jobs;
  o.parallel_from_bytes = 0;
  o.window_bytes = window;
  r.ok = scenario::LoadScenarioFile(path, o, r.s, r.error);
  return r;
}

// The ordinary reading alone, on one thread: what every other must match.
Read Ordinary(const std::string& path) {
  Read r;
  LoadOptions o;
  o.parallel_from_bytes = SIZE_MAX;
  r.ok = scenario::LoadScenarioFile(path, o, r.s, r.error);
  return r;
}

// The parallel reading alone, without the ordinary reading behind it.
Read InParallel(const std::string& path, unsigned jobs, std::size_t window) {
  Read r;
  platform::InputFile input;
  if (!input.Open(path, r.error)) return {false, r.error, {}};
  r.ok = scenario::ReadInParallel(input, jobs, window, r.s);
  return r;
}

class ParallelReadingTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(ParallelReadingTest, ValidScenariosReadTheSameOnEveryNumberOfThreads) {
  // More than one block of the loan array, so that blocks are split
  // between threads and between windows.
  for (const auto& [loans_first, wide_gaps] : {std::pair{false, false}, {true, false}, {false, true}}) {
    const std::string path = dir_ / "s.json";
    WriteFile(path, ScenarioText(9000, loans_first, 7, wide_gaps));
    const Read one = Ordinary(path);
    ASSERT_TRUE(one.ok) << one.error;
    ASSERT_EQ(one.s.loans.size(), 9000u);
    for (const unsigned jobs : {1u, 2u, 3u, 8u}) {
      for (const std::size_t window : {std::size_t{300}, std::size_t{1} << 16, std::size_t{48} << 20}) {
        const Read many = InParallel(path, jobs, window);
        ASSERT_TRUE(many.ok) << "given up: " << jobs << " threads, window " << window;
        EXPECT_TRUE(Same(one.s, many.s)) << jobs << " threads, window " << window << ", loans first "
                                         << loans_first << ", wide gaps " << wide_gaps;
      }
    }
  }
}

// The scan of an element in blocks of 64 bytes has a fast way (AVX2 where
// the processor has it) and a portable one: both find the same elements,
// and stop at the same place, wherever the text is cut.
TEST_F(ParallelReadingTest, TheScanFindsTheSameElementsEitherWay) {
  for (const bool wide_gaps : {false, true}) {
    const std::string text = ScenarioText(3000, false, 11, wide_gaps);
    const std::size_t begin = scenario::FindLoansArray(text);
    ASSERT_NE(begin, std::string::npos);
    std::string padded = text;
    padded.append(64, '\0');
    std::mt19937 rng(3);
    for (int cut = 0; cut < 200; ++cut) {
      const std::size_t to = cut == 0 ? text.size() : begin + rng() % (text.size() - begin);
      const scenario::TextPiece piece{padded.data(), 0, to};
      const std::size_t limit = cut == 0 || rng() % 2 ? to : begin + rng() % (to - begin + 1);
      scenario::LoansScanState fast_state{begin};
      scenario::LoansScanState portable_state{begin};
      std::vector<scenario::ElementSpan> fast;
      std::vector<scenario::ElementSpan> portable;
      const scenario::ScanStop fast_stop = scenario::ScanLoanElements(piece, limit, fast_state, fast);
      const scenario::ScanStop portable_stop =
          scenario::ScanLoanElements(piece, limit, portable_state, portable, scenario::BlockScan::kPortable);
      EXPECT_EQ(fast_stop, portable_stop) << "cut at " << to;
      EXPECT_EQ(fast_state.at, portable_state.at) << "cut at " << to;
      ASSERT_EQ(fast.size(), portable.size()) << "cut at " << to;
      for (std::size_t k = 0; k < fast.size(); ++k) {
        EXPECT_EQ(fast[k].begin, portable[k].begin);
        EXPECT_EQ(fast[k].end, portable[k].end);
      }
      if (cut == 0) {
        EXPECT_EQ(fast_stop, scenario::ScanStop::kEnd);
        EXPECT_EQ(fast.size(), 3000u);
      }
    }
  }
}

// Shapes the scan leaves to the ordinary reading, and the smallest arrays.
TEST_F(ParallelReadingTest, EmptyAndSmallLoanArraysAndOddShapes) {
  std::string escaped_key = ScenarioText(50, true);
  escaped_key.replace(escaped_key.find("\"loans\""), 7, "\"lo\\u0061ns\"");
  for (const std::string& text :
       {std::string(R"({"loans": []})"), std::string(R"({"loans":[ ]  , "concepts":["K1"]})"),
        ScenarioText(1, false), ScenarioText(3, true), escaped_key}) {
    const std::string path = dir_ / "s.json";
    WriteFile(path, text);
    const Read one = Ordinary(path);
    const Read many = Load(path, 4, 64);
    ASSERT_TRUE(one.ok) << one.error;
    ASSERT_TRUE(many.ok) << many.error;
    EXPECT_TRUE(Same(one.s, many.s)) << text;
    // The escaped key is left to the ordinary reading; the others are read
    // in parallel.
    EXPECT_EQ(InParallel(path, 4, 64).ok, text != escaped_key) << text;
  }
}

// Where and how a valid file is broken: each must give the message of the
// reading on one thread, for every number of threads.
struct Breakage {
  const char* what;
  std::string (*make)(std::string text);
};

std::string Replace(std::string text, const std::string& from, const std::string& to, int nth = 0) {
  std::size_t at = 0;
  for (int k = 0; k <= nth; ++k) {
    at = text.find(from, k == 0 ? 0 : at + 1);
    if (at == std::string::npos) return text + "?";  // the case must not pass by accident
  }
  return text.replace(at, from.size(), to);
}

const Breakage kBreakages[] = {
    {"a bad date in the first loan", [](std::string t) { return Replace(t, "2026-01-10", "2026-02-30"); }},
    {"a bad date in a middle loan",
     [](std::string t) { return Replace(t, "2026-01-10", "2026-13-01", 4321); }},
    {"a bad date in the last loan",
     [](std::string t) { return Replace(t, "2026-01-10", "2026-00-01", 8999); }},
    {"two faults: the first in file order counts",
     [](std::string t) {
       return Replace(Replace(t, "\"Per_I\": 7", "\"Per_I\": 7.5"), "2026-05-15", "x", 8000);
     }},
    {"an unknown key in a loan", [](std::string t) { return Replace(t, "\"Tp_Ano\"", "\"Tp_Anno\"", 17); }},
    {"a key given twice", [](std::string t) { return Replace(t, "\"I\": 24", "\"I\": 24, \"I\": 1", 100); }},
    {"a text too long",
     [](std::string t) { return Replace(t, "\"Pag_Interes\": \"A\"", "\"Pag_Interes\": \"AB\"", 9); }},
    {"a trailing comma in the loans", [](std::string t) { return Replace(t, "}]", "},]"); }},
    {"a number among the loans", [](std::string t) { return Replace(t, "},{", "}, 5, {", 30); }},
    {"a missing comma between loans", [](std::string t) { return Replace(t, "},{", "} {", 40); }},
    {"a syntax fault inside a loan",
     [](std::string t) { return Replace(t, "\"Amortizacion\": 30", "\"Amortizacion\" 30", 55); }},
    {"an unterminated string", [](std::string t) { return t.substr(0, t.find("\"L-5000") + 4); }},
    {"the file cut in the loans", [](std::string t) { return t.substr(0, t.size() / 2); }},
    {"a NUL byte in a loan",
     [](std::string t) {
       return Replace(t, "\"Tp_Ano\": \"J\"", std::string("\"Tp_Ano\": \"J\"\0", 14), 77);
     }},
    {"a fault in a section after the loans",
     [](std::string t) { return Replace(t, "\"F_Ini\": \"2026-06-01\"", "\"F_Ini\": \"2026-06-31\""); }},
    {"the loans given twice",
     [](std::string t) { return Replace(t, "\"concepts\"", "\"loans\": [], \"concepts\""); }},
    {"a control character in a text", [](std::string t) { return Replace(t, "E001", "E\\t01", 3); }},
    {"an element that is an array", [](std::string t) { return Replace(t, "},{", "},[1],{", 12); }},
    {"text after the scenario", [](std::string t) { return t + " {}"; }},
    {"a string and a key that look like the start of a loan",
     [](std::string t) {
       return Replace(t, "\"Tp_Ano\": \"J\"", "\"Tp_Ano\": \",{\", \" :\": \"J\"", 4000);
     }},
};

TEST_F(ParallelReadingTest, InvalidScenariosGiveTheSameMessageOnEveryNumberOfThreads) {
  const std::string valid = ScenarioText(9000, true);
  for (const Breakage& b : kBreakages) {
    const std::string path = dir_ / "bad.json";
    WriteFile(path, b.make(valid));
    const Read one = Ordinary(path);
    ASSERT_FALSE(one.ok) << b.what;
    for (const unsigned jobs : {1u, 2u, 5u, 8u}) {
      for (const std::size_t window : {std::size_t{256}, std::size_t{48} << 20}) {
        const Read many = Load(path, jobs, window);
        EXPECT_FALSE(many.ok) << b.what;
        EXPECT_EQ(many.error, one.error) << b.what << ", " << jobs << " threads, window " << window;
        EXPECT_EQ(many.s.loans.size(), 0u) << b.what;
        EXPECT_FALSE(InParallel(path, jobs, window).ok) << b.what << ": taken as valid";
      }
    }
  }
}

}  // namespace
}  // namespace dorva::testing
