/*
 * Turns a scenario held as record images into JSON text. ScenarioHead, AppendLoan and ScenarioTail
 * give pieces that form a whole document only when joined in that order; WriteScenario does so
 * through a sink, and ScenarioJson is a sink that gathers the pieces in a string. Records are
 * written by walking a field table that gives each field's name, kind and place in the image.
 * Nothing is kept between calls: the text grows in the string the caller passes or receives.
 */
#include "scenario/scenario_writer.h"

#include <span>

#include "dorva/field_codec.hpp"
#include "host/real_text.h"
#include "scenario/json_string.h"
#include "scenario/scenario_fields.h"

// The text is written here rather than with rapidjson's Writer: the Writer
// of the rapidjson packaged by Debian (1.1.0) offsets a null pointer on its
// first use, which is undefined behaviour; a JSON string needs little more
// than its quotes, backslashes and control characters escaped.

namespace dorva::scenario {
namespace {

void Key(std::string& out, std::string_view name) {
  AppendJsonString(out, name);
  out.push_back(':');
}

void Real(std::string& out, double v) {
  char buf[host::kMaxRealText];
  out.append(buf, host::FormatReal(v, buf));
}

void Date(std::string& out, codec::PackedDate d) {
  if (d.IsEmpty()) {
    out += "null";
    return;
  }
  out.push_back('"');
  out += DateText(d);
  out.push_back('"');
}

// One record image as an object of its fields, in table order.
void Record(std::string& out, std::span<const FieldSpec> fields, const unsigned char* image) {
  out.push_back('{');
  bool first = true;
  for (const FieldSpec& f : fields) {
    if (!first) out.push_back(',');
    first = false;
    Key(out, f.name);
    // The image is raw bytes, so the kind in the table alone decides how the bytes at this offset
    // are decoded. Only text also needs its width from the table.
    const unsigned char* p = image + f.offset;
    switch (f.kind) {
      case FieldKind::kText:
        AppendJsonString(out, codec::LoadText(p, f.width));
        break;
      case FieldKind::kReal:
        Real(out, codec::LoadReal(p));
        break;
      case FieldKind::kWhole:
        out += std::to_string(codec::LoadWhole(p));
        break;
      case FieldKind::kDate:
        Date(out, codec::LoadDate(p));
        break;
    }
  }
  out.push_back('}');
}

}  // namespace

std::string DateText(codec::PackedDate d) {
  if (d.IsEmpty()) return {};
  // A year beyond four digits (no real date has one) keeps all its digits.
  char buf[16];
  char* p = buf;
  // Year 12024 writes '1' here and then 2, 0, 2, 4 below; without this digit it would read 2024.
  // Year 5 is padded to 0005.
  if (d.year > 9999) *p++ = static_cast<char>('0' + d.year / 10000);
  *p++ = static_cast<char>('0' + d.year / 1000 % 10);
  *p++ = static_cast<char>('0' + d.year / 100 % 10);
  *p++ = static_cast<char>('0' + d.year / 10 % 10);
  *p++ = static_cast<char>('0' + d.year % 10);
  *p++ = '-';
  *p++ = static_cast<char>('0' + d.month / 10 % 10);
  *p++ = static_cast<char>('0' + d.month % 10);
  *p++ = '-';
  *p++ = static_cast<char>('0' + d.day / 10 % 10);
  *p++ = static_cast<char>('0' + d.day % 10);
  // The length is given because buf has no closing NUL.
  return {buf, static_cast<std::size_t>(p - buf)};
}

std::string ScenarioHead(const Scenario& s) {
  std::string piece;
  piece += "{\n  \"period\": ";
  Record(piece, kPeriodFields, s.cpr.data());
  piece += ",\n  \"payroll_type\": ";
  Record(piece, kPayrollTypeFields, s.tnm.data());
  piece += ",\n  \"concepts\": [";
  for (std::size_t i = 0; i < s.concepts.size(); ++i) {
    if (i > 0) piece.push_back(',');
    AppendJsonString(piece, s.concepts[i]);
  }
  piece += "],\n  \"variables\": [";
  for (std::size_t i = 0; i < s.variables.size(); ++i) {
    const Variable& v = s.variables[i];
    piece += i == 0 ? "\n    {" : ",\n    {";
    Key(piece, "name");
    AppendJsonString(piece, v.name);
    piece.push_back(',');
    Key(piece, "concept");
    AppendJsonString(piece, v.concept_code);
    piece.push_back(',');
    Key(piece, "value");
    AppendJsonString(piece, v.value);
    piece.push_back('}');
  }
  // An empty list stays "[]" on one line; after entries the bracket gets a line of its own.
  if (!s.variables.empty()) piece += "\n  ";
  piece += "],\n  \"loans\": [";
  return piece;
}

void AppendLoan(std::string& piece, std::size_t index, const LoanImage& loan) {
  // The index decides the comma and nothing else, so it must count the loans written, not their
  // places in some other list: a first loan passed with index 5 would put a comma straight after
  // the '['.
  piece += index == 0 ? "\n    {" : ",\n    {";
  Key(piece, "MSP");
  Record(piece, kMspFields, loan.msp.data());
  piece.push_back(',');
  Key(piece, "CMP");
  Record(piece, kCmpFields, loan.cmp.data());
  piece.push_back(',');
  Key(piece, "balance");
  Real(piece, loan.balance);
  piece.push_back('}');
}

// ScenarioHead leaves the array open right after its '[', so with no loans the bracket closes at
// once.
std::string ScenarioTail(std::size_t loans) { return loans == 0 ? "]\n}\n" : "\n  ]\n}\n"; }

bool WriteScenario(const Scenario& s, const TextSink& sink) {
  if (!sink(ScenarioHead(s))) return false;
  std::string piece;
  for (std::size_t i = 0; i < s.loans.size(); ++i) {
    piece.clear();
    AppendLoan(piece, i, s.loans[i]);
    // A refusal ends the writing here, without the tail, so what the sink has received is not
    // complete JSON.
    if (!sink(piece)) return false;
  }
  return sink(ScenarioTail(s.loans.size()));
}

std::string ScenarioJson(const Scenario& s) {
  std::string out;
  // This sink never refuses, so the result of WriteScenario can be ignored.
  WriteScenario(s, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
  return out;
}

}  // namespace dorva::scenario
