// results_csv.h: the results of a run as CSV: the header
// `employee,loan,concept,amount`, then one line per row of GLO:TAB_N in
// the order appended. Fields are quoted as RFC 4180 asks (a field holding
// a comma, a double quote, CR or LF is quoted, its quotes doubled); lines
// end with LF; texts lose their trailing spaces; amounts are shown as the
// shortest text that reads back as the same double. ResultsCsv is an
// observer of the run, used on the thread that hands the outcomes on; the
// lines may be made on any thread (AppendCsvLines, on the run's workers).
//
// Two forms. The plain form (the default) holds every text as the run had
// it: programs read it (a payroll importing it, `dorva diff`), and it is
// byte for byte what the store keeps and what every platform writes. The
// spreadsheet form (`dorva run --spreadsheet-safe`) is for opening in a
// spreadsheet: a text that begins with =, +, -, @, a tab, a carriage return
// or ' gets a leading ', so that no text becomes a formula, and the file
// starts with a UTF-8 byte order mark, which tells spreadsheets the
// encoding and tells ReadResultsCsv the form. Amounts are numbers in both.
// The schedule's CSV (`dorva schedule --spreadsheet-safe`) takes the same
// two forms by the same rule.
// The plain form stays the default because changing it would change the
// codes every program reading the file takes in.
#ifndef DORVA_RUN_RESULTS_CSV_H_
#define DORVA_RUN_RESULTS_CSV_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/output_file.h"
#include "run/run_results.h"

namespace dorva::run {

enum class CsvForm { kPlain, kSpreadsheet };

// What a CSV of `form` begins with, before its header: the spreadsheet
// form's byte order mark, nothing in the plain form. Every CSV written in
// the spreadsheet form (results, schedule) begins so.
std::string_view CsvStart(CsvForm form);

// Appends `field` to `out` as one CSV field (a text, in the spreadsheet
// form guarded as above).
void AppendCsvField(std::string& out, std::string_view field, CsvForm form = CsvForm::kPlain);

// Appends the outcome's rows to `out` as lines of the results CSV. Any
// thread; the one home of a line's form.
void AppendCsvLines(const LoanOutcome& outcome, std::string& out, CsvForm form = CsvForm::kPlain);

// One line of a results CSV as read back: the texts as the run had them
// (in either form), the amount as its text.
struct ResultsCsvRow {
  std::string employee;
  std::string loan;
  std::string concept_code;
  std::string amount;
};

// Reads a results CSV of either form (told by its byte order mark), the
// one rule for every reader. False, with `error` naming the line, for a
// text that is no results CSV.
bool ReadResultsCsv(std::string_view text, std::vector<ResultsCsvRow>& rows, std::string& error);

// Writes the header when made, then the rows of every outcome (the lines
// the run made on its workers, when it made them).
class ResultsCsv : public RunObserver {
 public:
  explicit ResultsCsv(platform::OutputFile& out, CsvForm form = CsvForm::kPlain);

  void Settled(const LoanOutcome& outcome) override;
  void SettledBatch(const OutcomeBatch& batch) override;
  bool ok() const override { return out_.ok(); }

 private:
  platform::OutputFile& out_;
  CsvForm form_;
  std::string lines_;
};

}  // namespace dorva::run

#endif  // DORVA_RUN_RESULTS_CSV_H_
