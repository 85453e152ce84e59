/*
 * Turns a scenario held as binary record images back into JSON text. Field tables give the name,
 * offset, width and kind of each field, and the helpers decode the bytes and pass them to one JSON
 * writer. WriteScenario hands the text to a sink in pieces, one per variable and per loan, so a
 * large scenario is never held as one string unless the sink keeps it, as the one in ScenarioJson
 * does. Layout and the commas between pieces are put straight into the buffer, around the writer.
 */
#include "cli/scenario_writer.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <span>

#include "cli/scenario_fields.h"
#include "dorva/field_codec.hpp"
#include "host/real_text.h"

namespace dorva::cli {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The length is passed along, so the text need not end in a zero byte; the writer adds the quotes
// and escapes.
void Text(JsonWriter& w, std::string_view s) {
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

void Real(JsonWriter& w, double v) {
  char buf[host::kMaxRealText];
  const std::size_t n = host::FormatReal(v, buf);
  // RawValue copies the digits as they are, so the number appears exactly as FormatReal wrote it
  // rather than in the writer's own format.
  w.RawValue(buf, n, rapidjson::kNumberType);
}

void Date(JsonWriter& w, codec::PackedDate d) {
  // An empty date becomes null, not a string of zeros.
  if (d.IsEmpty()) {
    w.Null();
    return;
  }
  char buf[32];
  // Zero padding gives a fixed width: year 2024, month 3, day 5 becomes "2024-03-05".
  const int n =
      std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", unsigned{d.year}, unsigned{d.month}, unsigned{d.day});
  w.String(buf, static_cast<rapidjson::SizeType>(n));
}

// One record image as an object of its fields, in table order.
void Record(JsonWriter& w, std::span<const FieldSpec> fields, const unsigned char* image) {
  w.StartObject();
  for (const FieldSpec& f : fields) {
    Text(w, f.name);
    const unsigned char* p = image + f.offset;
    switch (f.kind) {
      case FieldKind::kText:
        Text(w, codec::LoadText(p, f.width));
        break;
      case FieldKind::kReal:
        Real(w, codec::LoadReal(p));
        break;
      case FieldKind::kWhole: {
        const std::string digits = std::to_string(codec::LoadWhole(p));
        w.RawValue(digits.data(), digits.size(), rapidjson::kNumberType);
        break;
      }
      case FieldKind::kDate:
        Date(w, codec::LoadDate(p));
        break;
    }
  }
  w.EndObject();
}

}  // namespace

// Returns false as soon as the sink does, leaving the text cut short. The view given to the sink
// points into a buffer that the next piece overwrites, so a sink must use or copy it before
// returning.
bool WriteScenario(const Scenario& s, const TextSink& sink) {
  rapidjson::StringBuffer buffer;
  // Has no output until begin calls Reset, so begin must come before the first value.
  JsonWriter w;
  // Starts a fresh piece; each object is written as a value of its own.
  auto begin = [&](std::string_view lead) {
    buffer.Clear();
    w.Reset(buffer);
    for (const char c : lead) buffer.Put(c);
  };
  auto piece = [&](std::string_view tail) {
    for (const char c : tail) buffer.Put(c);
    return sink({buffer.GetString(), buffer.GetSize()});
  };

  begin("{\n  \"period\": ");
  Record(w, kPeriodFields, s.cpr.data());
  buffer.Put(',');
  buffer.Put('\n');
  // The writer takes one top-level value per Reset; without this the second record would count as
  // a second root.
  w.Reset(buffer);
  for (const char c : std::string_view("  \"payroll_type\": ")) buffer.Put(c);
  Record(w, kPayrollTypeFields, s.tnm.data());
  if (!piece(",\n")) return false;

  begin("  \"concepts\": [");
  for (std::size_t i = 0; i < s.concepts.size(); ++i) {
    if (i > 0) buffer.Put(',');
    w.Reset(buffer);
    Text(w, s.concepts[i]);
  }
  if (!piece("],\n  \"variables\": [")) return false;

  for (std::size_t i = 0; i < s.variables.size(); ++i) {
    // The separator leads its element, so no comma follows the last one. Two variables give "[",
    // "\n    {..}", ",\n    {..}", "\n  ", "],"; none gives "[" directly followed by "],".
    begin(i == 0 ? "\n    " : ",\n    ");
    const Variable& v = s.variables[i];
    w.StartObject();
    Text(w, "name");
    Text(w, v.name);
    Text(w, "concept");
    Text(w, v.concept_code);
    Text(w, "value");
    Text(w, v.value);
    w.EndObject();
    if (!piece("")) return false;
  }
  begin(s.variables.empty() ? "" : "\n  ");
  if (!piece("],\n  \"loans\": [")) return false;

  for (std::size_t i = 0; i < s.loans.size(); ++i) {
    begin(i == 0 ? "\n    " : ",\n    ");
    const LoanImage& loan = s.loans[i];
    w.StartObject();
    Text(w, "MSP");
    Record(w, kMspFields, loan.msp.data());
    Text(w, "CMP");
    Record(w, kCmpFields, loan.cmp.data());
    Text(w, "balance");
    Real(w, loan.balance);
    w.EndObject();
    if (!piece("")) return false;
  }
  begin(s.loans.empty() ? "" : "\n  ");
  return piece("]\n}\n");
}

std::string ScenarioJson(const Scenario& s) {
  std::string out;
  // The result can be ignored because this sink never returns false.
  WriteScenario(s, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
  return out;
}

}  // namespace dorva::cli
