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

ResultsCsv::ResultsCsv(platform::OutputFile& out) : out_(out) {
  out_.Write("employee,loan,concept,amount\n");
}

void ResultsCsv::Settled(const scenario::LoanOutcome& outcome) {
  if (outcome.rows.empty()) return;
  const unsigned char* msp = outcome.after->msp.data();
  SetLoan(codec::LoadText(msp + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH),
          codec::LoadText(msp + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH));
  for (const scenario::PostedRow& row : outcome.rows) AppendRow(row.concept_code(), row.amount);
}

void ResultsCsv::SetLoan(std::string_view employee, std::string_view loan) {
  prefix_.clear();
  AppendCsvField(prefix_, TrimTrailingSpaces(employee));
  prefix_.push_back(',');
  AppendCsvField(prefix_, TrimTrailingSpaces(loan));
  prefix_.push_back(',');
}

void ResultsCsv::AppendRow(std::string_view concept_code, double amount) {
  out_.Write(prefix_);
  field_.clear();
  AppendCsvField(field_, TrimTrailingSpaces(concept_code));
  field_.push_back(',');
  out_.Write(field_);
  char* p = out_.Room(host::kMaxRealText + 1);
  const std::size_t n = host::FormatReal(amount, p);
  p[n] = '\n';
  out_.Advance(n + 1);
}

}  // namespace dorva::run
