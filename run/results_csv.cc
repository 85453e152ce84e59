#include "run/results_csv.h"

#include <array>
#include <cstring>

#include "dorva/field_codec.hpp"
#include "host/real_text.h"
#include "host/text.h"

namespace dorva::run {
namespace {

using host::TrimTrailingSpaces;

// The bytes that make a field quoted.
constexpr auto kQuoted = [] {
  std::array<bool, 256> quoted{};
  quoted[','] = quoted['"'] = quoted['\r'] = quoted['\n'] = true;
  return quoted;
}();

// Whether the field must be quoted: one look-up a byte, no branch.
bool NeedsQuotes(std::string_view field) {
  bool needs = false;
  for (const char c : field) needs |= kQuoted[static_cast<unsigned char>(c)];
  return needs;
}

// The longest a field of `width` characters can be once quoted.
constexpr std::size_t QuotedSize(std::size_t width) { return 2 * width + 2; }

// Puts `field` at `p` as one CSV field (room for QuotedSize of it), and
// returns its end.
char* PutField(char* p, std::string_view field) {
  if (!NeedsQuotes(field)) {
    std::memcpy(p, field.data(), field.size());
    return p + field.size();
  }
  *p++ = '"';
  for (const char c : field) {
    if (c == '"') *p++ = '"';
    *p++ = c;
  }
  *p++ = '"';
  return p;
}

}  // namespace

void AppendCsvField(std::string& out, std::string_view field) {
  if (!NeedsQuotes(field)) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (const char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendCsvLines(const scenario::LoanOutcome& outcome, std::string& out) {
  if (outcome.rows.empty()) return;
  const unsigned char* msp = outcome.after->msp.data();
  // Each line made whole in `line`, then appended at once: "employee,loan,"
  // made once for the loan, then the concept and amount of each row.
  char line[QuotedSize(DORVA_MSP_EMPLEADO_WIDTH) + QuotedSize(DORVA_MSP_PRESTAMO_WIDTH) +
            QuotedSize(DORVA_TAB_CPTO_WIDTH) + host::kMaxRealText + 8];
  char* p =
      PutField(line, TrimTrailingSpaces(codec::LoadText(msp + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH)));
  *p++ = ',';
  p = PutField(
      p, host::TrimTrailingSpacesFast(codec::LoadText(msp + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH)));
  *p++ = ',';
  char* const row_at = p;
  for (const scenario::PostedRow& row : outcome.rows) {
    p = PutField(row_at, TrimTrailingSpaces(row.concept_code()));
    *p++ = ',';
    p += host::FormatReal(row.amount, p);
    *p++ = '\n';
    out.append(line, static_cast<std::size_t>(p - line));
  }
}

ResultsCsv::ResultsCsv(platform::OutputFile& out) : out_(out) {
  out_.Write("employee,loan,concept,amount\n");
}

void ResultsCsv::Settled(const scenario::LoanOutcome& outcome) {
  if (outcome.csv_lines_made) {
    out_.Write(outcome.csv_lines);
    return;
  }
  lines_.clear();
  AppendCsvLines(outcome, lines_);
  out_.Write(lines_);
}

void ResultsCsv::SettledBatch(const scenario::OutcomeBatch& batch) {
  if (batch.csv_lines_made) {
    out_.Write(batch.csv_lines);
    return;
  }
  lines_.clear();
  for (const scenario::LoanOutcome& o : batch.outcomes) AppendCsvLines(o, lines_);
  out_.Write(lines_);
}

}  // namespace dorva::run
