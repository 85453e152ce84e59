// scenario_fuzz.cc: libFuzzer target over the scenario reader of the dorva
// command. Any bytes give either a scenario or a refusal, never a crash;
// each outcome is checked and the target aborts on the first violation:
//
//   - a refusal carries a one-line message that names the file, and leaves
//     the scenario empty;
//   - a scenario holds only what its records can: every text field ends
//     within its width, every date field is empty or a real day from year
//     1 to 9999, every real is finite, concept codes have at most 4 bytes;
//   - a scenario written back and read again is the same scenario (texts,
//     wholes and dates byte for byte, reals by value), as the loans-out
//     file of a run must be.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "dorva/field_codec.hpp"
#include "fuzz/fuzz_check.h"
#include "host/day_number.h"
#include "scenario/scenario.h"
#include "scenario/scenario_fields.h"
#include "scenario/scenario_loader.h"
#include "scenario/scenario_parser.h"
#include "scenario/scenario_writer.h"

namespace {

using dorva::scenario::FieldKind;
using dorva::scenario::FieldSpec;

constexpr std::string_view kFileName = "fuzz.json";

bool IsEmpty(const dorva::scenario::Scenario& s) {
  const auto zero = [](const auto& image) {
    for (unsigned char b : image)
      if (b != 0) return false;
    return true;
  };
  return s.loans.empty() && s.concepts.empty() && s.variables.empty() && zero(s.cpr) && zero(s.tnm);
}

bool IsRealDay(const unsigned char* p) {
  const dorva::codec::PackedDate d = dorva::codec::LoadDate(p);
  if (d.IsEmpty()) return true;
  return d.year >= 1 && d.year <= 9999 && dorva::host::IsRealDate(d.year, d.month, d.day);
}

// No text of a scenario holds a control character: each may reach a line
// of the trace.
bool HasNoControl(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

void CheckImage(const unsigned char* image, std::span<const FieldSpec> fields) {
  for (const FieldSpec& f : fields) {
    const unsigned char* p = image + f.offset;
    switch (f.kind) {
      case FieldKind::kText:
        FUZZ_CHECK(std::memchr(p, 0, f.width) != nullptr, "text field ends within its width");
        FUZZ_CHECK(HasNoControl(dorva::codec::LoadText(p, f.width)), "text field holds no control character");
        break;
      case FieldKind::kReal:
        FUZZ_CHECK(std::isfinite(dorva::codec::LoadReal(p)), "real field is finite");
        break;
      case FieldKind::kDate:
        FUZZ_CHECK(IsRealDay(p), "date field is empty or a real day");
        break;
      case FieldKind::kWhole:
        break;
    }
  }
}

// The same field values: texts, wholes and dates byte for byte, reals by
// value (a negative zero is written as 0).
bool SameImage(const unsigned char* a, const unsigned char* b, std::span<const FieldSpec> fields) {
  for (const FieldSpec& f : fields) {
    if (f.kind == FieldKind::kReal) {
      if (dorva::codec::LoadReal(a + f.offset) != dorva::codec::LoadReal(b + f.offset)) return false;
    } else if (std::memcmp(a + f.offset, b + f.offset, f.width) != 0) {
      return false;
    }
  }
  return true;
}

void CheckScenario(const dorva::scenario::Scenario& s) {
  CheckImage(s.cpr.data(), dorva::scenario::kPeriodFields);
  CheckImage(s.tnm.data(), dorva::scenario::kPayrollTypeFields);
  for (const std::string& c : s.concepts) {
    FUZZ_CHECK(c.size() <= dorva::scenario::kConceptCodeLength, "concept code length");
    FUZZ_CHECK(HasNoControl(c), "concept code holds no control character");
  }
  for (const dorva::scenario::Variable& v : s.variables) {
    FUZZ_CHECK(v.concept_code.size() <= dorva::scenario::kConceptCodeLength, "variable concept length");
    FUZZ_CHECK(HasNoControl(v.name) && HasNoControl(v.concept_code) && HasNoControl(v.value),
               "variable holds no control character");
  }
  for (std::size_t i = 0; i < s.loans.size(); ++i) {
    CheckImage(s.loans[i].msp.data(), dorva::scenario::kMspFields);
    CheckImage(s.loans[i].cmp.data(), dorva::scenario::kCmpFields);
    FUZZ_CHECK(std::isfinite(s.loans[i].balance), "balance is finite");
  }
}

void CheckRoundTrip(const dorva::scenario::Scenario& s) {
  const std::string text = dorva::scenario::ScenarioJson(s);
  dorva::scenario::Scenario again;
  std::string error;
  if (!dorva::scenario::ParseScenario(text, kFileName, again, error)) {
    std::fprintf(stderr, "scenario_fuzz: written back: %s\n%s\n", error.c_str(), text.c_str());
    FUZZ_CHECK(false, "a scenario written back reads again");
  }
  FUZZ_CHECK(SameImage(s.cpr.data(), again.cpr.data(), dorva::scenario::kPeriodFields), "period kept");
  FUZZ_CHECK(SameImage(s.tnm.data(), again.tnm.data(), dorva::scenario::kPayrollTypeFields),
             "payroll type kept");
  FUZZ_CHECK(s.concepts == again.concepts, "concepts kept");
  FUZZ_CHECK(s.variables.size() == again.variables.size(), "variables kept");
  for (std::size_t i = 0; i < s.variables.size(); ++i) {
    const dorva::scenario::Variable& a = s.variables[i];
    const dorva::scenario::Variable& b = again.variables[i];
    FUZZ_CHECK(a.name == b.name && a.concept_code == b.concept_code && a.value == b.value, "variable kept");
  }
  FUZZ_CHECK(s.loans.size() == again.loans.size(), "loans kept");
  for (std::size_t i = 0; i < s.loans.size(); ++i) {
    FUZZ_CHECK(SameImage(s.loans[i].msp.data(), again.loans[i].msp.data(), dorva::scenario::kMspFields),
               "MSP kept");
    FUZZ_CHECK(SameImage(s.loans[i].cmp.data(), again.loans[i].cmp.data(), dorva::scenario::kCmpFields),
               "CMP kept");
    FUZZ_CHECK(s.loans[i].balance == again.loans[i].balance, "balance kept");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  dorva::scenario::Scenario scenario;
  std::string error;
  if (!dorva::scenario::ParseScenario(json, kFileName, scenario, error)) {
    FUZZ_CHECK(!error.empty(), "a refusal says why");
    // A line for each fault kept, one for malformed JSON, one for the count
    // of the rest: each names the file.
    std::size_t lines = 0;
    for (std::size_t from = 0; from <= error.size(); ++lines) {
      const std::size_t end = std::min(error.find('\n', from), error.size());
      FUZZ_CHECK(error.compare(from, kFileName.size(), kFileName) == 0,
                 "each line of the message names the file");
      from = end + 1;
    }
    FUZZ_CHECK(lines <= dorva::scenario::kKeptFaults + 2, "the message keeps to its limit");
    FUZZ_CHECK(IsEmpty(scenario), "a refused scenario is left empty");
    return 0;
  }
  CheckScenario(scenario);
  CheckRoundTrip(scenario);
  return 0;
}
