#include "run/results_csv.h"

#include "dorva/field_codec.hpp"
#include "host/real_text.h"
#include "host/text.h"

namespace dorva::run {
namespace {

using host::TrimTrailingSpaces;

// Whether the field must be quoted. One pass over its bytes: the fields
// are short, and a search for any of a set looks each byte up in the set.
bool NeedsQuotes(std::string_view field) {
  bool needs = false;
  for (const char c : field) needs |= c == ',' || c == '"' || c == '\r' || c == '\n';
  return needs;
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
  const std::size_t prefix_at = out.size();
  AppendCsvField(out,
                 TrimTrailingSpaces(codec::LoadText(msp + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH)));
  out.push_back(',');
  AppendCsvField(out,
                 TrimTrailingSpaces(codec::LoadText(msp + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH)));
  out.push_back(',');
  const std::size_t prefix_size = out.size() - prefix_at;
  for (std::size_t r = 0; r < outcome.rows.size(); ++r) {
    // "employee,loan," once per row: copied from the first row's.
    if (r > 0) out.append(out, prefix_at, prefix_size);
    const scenario::PostedRow& row = outcome.rows[r];
    AppendCsvField(out, TrimTrailingSpaces(row.concept_code()));
    out.push_back(',');
    char amount[host::kMaxRealText + 1];
    const std::size_t n = host::FormatReal(row.amount, amount);
    amount[n] = '\n';
    out.append(amount, n + 1);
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
