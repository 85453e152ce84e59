#include "run/results_csv.h"

#include <algorithm>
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

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::string_view kHeader = "employee,loan,concept,amount";

// Whether a spreadsheet could take the text for a formula (or the guard
// itself begins it).
bool Guarded(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r'").find(text[0]) != std::string_view::npos;
}

// The longest a field of `width` characters can be once guarded and quoted.
constexpr std::size_t QuotedSize(std::size_t width) { return 2 * width + 4; }

// The longest line of a row.
constexpr std::size_t kLongestLine = QuotedSize(DORVA_MSP_EMPLEADO_WIDTH) +
                                     QuotedSize(DORVA_MSP_PRESTAMO_WIDTH) + QuotedSize(DORVA_TAB_CPTO_WIDTH) +
                                     host::kMaxRealText + 8;

// Puts `field` at `p` as one CSV field (room for QuotedSize of it), and
// returns its end. The form is known when compiled, so that the plain
// form's fields are put in line.
template <CsvForm form>
char* PutField(char* p, std::string_view field) {
  const bool guard = form == CsvForm::kSpreadsheet && Guarded(field);
  if (!NeedsQuotes(field)) {
    if (guard) *p++ = '\'';
    std::memcpy(p, field.data(), field.size());
    return p + field.size();
  }
  *p++ = '"';
  if (guard) *p++ = '\'';
  for (const char c : field) {
    if (c == '"') *p++ = '"';
    *p++ = c;
  }
  *p++ = '"';
  return p;
}

// The next field of the line at `text`, unquoted, moved past with its
// separator; `end` tells whether the line ended after it. False for a
// quoted field that does not end.
bool TakeField(std::string_view& text, std::string& field, bool& end) {
  field.clear();
  std::size_t i = 0;
  if (!text.empty() && text[0] == '"') {
    for (i = 1;; ++i) {
      if (i >= text.size()) return false;
      if (text[i] != '"') {
        field.push_back(text[i]);
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else {
        ++i;
        break;
      }
    }
  } else {
    while (i < text.size() && text[i] != ',' && text[i] != '\n') field.push_back(text[i++]);
  }
  end = i >= text.size() || text[i] == '\n';
  if (i < text.size() && text[i] != ',' && text[i] != '\n') return false;
  text.remove_prefix(std::min(i + 1, text.size()));
  return true;
}

template <CsvForm form>
void AppendLinesInForm(const LoanOutcome& outcome, std::string& out) {
  const unsigned char* msp = outcome.after->msp.data();
  // Each line made whole in `line`, then appended at once: "employee,loan,"
  // made once for the loan, then the concept and amount of each row.
  char line[kLongestLine];
  char* p = PutField<form>(
      line, TrimTrailingSpaces(codec::LoadText(msp + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH)));
  *p++ = ',';
  p = PutField<form>(
      p, host::TrimTrailingSpacesFast(codec::LoadText(msp + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH)));
  *p++ = ',';
  char* const row_at = p;
  for (const PostedRow& row : outcome.rows) {
    p = PutField<form>(row_at, TrimTrailingSpaces(row.concept_code()));
    *p++ = ',';
    p += host::FormatReal(row.amount, p);
    *p++ = '\n';
    out.append(line, static_cast<std::size_t>(p - line));
  }
}

}  // namespace

void AppendCsvField(std::string& out, std::string_view field, CsvForm form) {
  const bool guard = form == CsvForm::kSpreadsheet && Guarded(field);
  if (!NeedsQuotes(field)) {
    if (guard) out.push_back('\'');
    out.append(field);
    return;
  }
  out.push_back('"');
  if (guard) out.push_back('\'');
  for (const char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendCsvLines(const LoanOutcome& outcome, std::string& out, CsvForm form) {
  if (outcome.rows.empty()) return;
  if (form == CsvForm::kSpreadsheet) {
    AppendLinesInForm<CsvForm::kSpreadsheet>(outcome, out);
  } else {
    AppendLinesInForm<CsvForm::kPlain>(outcome, out);
  }
}

std::string_view CsvStart(CsvForm form) { return form == CsvForm::kSpreadsheet ? kByteOrderMark : ""; }

ResultsCsv::ResultsCsv(platform::OutputFile& out, CsvForm form) : out_(out), form_(form) {
  out_.Write(std::string(CsvStart(form_)));
  out_.Write(std::string(kHeader) + "\n");
}

// The lines the workers made are the plain form's.
void ResultsCsv::Settled(const LoanOutcome& outcome) {
  if (outcome.csv_lines_made && form_ == CsvForm::kPlain) {
    out_.Write(outcome.csv_lines);
    return;
  }
  lines_.clear();
  AppendCsvLines(outcome, lines_, form_);
  out_.Write(lines_);
}

void ResultsCsv::SettledBatch(const OutcomeBatch& batch) {
  if (batch.csv_lines_made && form_ == CsvForm::kPlain) {
    out_.Write(batch.csv_lines);
    return;
  }
  lines_.clear();
  for (const LoanOutcome& o : batch.outcomes) AppendCsvLines(o, lines_, form_);
  out_.Write(lines_);
}

bool ReadResultsCsv(std::string_view text, std::vector<ResultsCsvRow>& rows, std::string& error) {
  rows.clear();
  const bool spreadsheet = text.starts_with(kByteOrderMark);
  if (spreadsheet) text.remove_prefix(std::strlen(kByteOrderMark));
  if (!text.starts_with(std::string(kHeader) + "\n")) {
    error = "line 1: not the header " + std::string(kHeader);
    return false;
  }
  text.remove_prefix(kHeader.size() + 1);
  std::size_t line = 1;
  std::string fields[4];
  while (!text.empty()) {
    ++line;
    bool end = false;
    for (std::size_t f = 0; f < 4; ++f) {
      if (!TakeField(text, fields[f], end) || end != (f == 3)) {
        error = "line " + std::to_string(line) + ": not four fields employee,loan,concept,amount";
        return false;
      }
      // The guard the spreadsheet form puts before a text.
      if (spreadsheet && f < 3 && fields[f].starts_with('\'')) fields[f].erase(0, 1);
    }
    rows.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return true;
}

}  // namespace dorva::run
