// results_csv.h: the results of a run as CSV: the header
// `employee,loan,concept,amount`, then one line per row of GLO:TAB_N in
// the order appended. Fields are quoted as RFC 4180 asks (a field holding
// a comma, a double quote, CR or LF is quoted, its quotes doubled); lines
// end with LF; texts lose their trailing spaces; amounts are shown as the
// shortest text that reads back as the same double. ResultsCsv is an
// observer of the run, used on the thread that hands the outcomes on; the
// lines may be made on any thread (AppendCsvLines, on the run's workers).
#ifndef DORVA_RUN_RESULTS_CSV_H_
#define DORVA_RUN_RESULTS_CSV_H_

#include <string>
#include <string_view>

#include "platform/output_file.h"
#include "scenario/run_results.h"

namespace dorva::run {

// Appends `field` to `out` as one CSV field.
void AppendCsvField(std::string& out, std::string_view field);

// Appends the outcome's rows to `out` as lines of the results CSV. Any
// thread; the one home of a line's form.
void AppendCsvLines(const scenario::LoanOutcome& outcome, std::string& out);

// Writes the header when made, then the rows of every outcome (the lines
// the run made on its workers, when it made them).
class ResultsCsv : public scenario::RunObserver {
 public:
  explicit ResultsCsv(platform::OutputFile& out);

  void Settled(const scenario::LoanOutcome& outcome) override;
  void SettledBatch(const scenario::OutcomeBatch& batch) override;
  bool ok() const override { return out_.ok(); }

 private:
  platform::OutputFile& out_;
  std::string lines_;
};

}  // namespace dorva::run

#endif  // DORVA_RUN_RESULTS_CSV_H_
