// payroll_run.h: the payroll run over a scenario, as the payroll
// application makes it: the variables, concept codes and balances
// registered with the stand-in host, then, for each loan in file order, its
// records made current, one call of DORVA, its rows collected and what the
// module wrote back into the loan record kept.
#ifndef DORVA_CLI_PAYROLL_RUN_H_
#define DORVA_CLI_PAYROLL_RUN_H_

#include <cstddef>
#include <string>

#include "cli/results_csv.h"
#include "cli/scenario.h"
#include "standin/trace_file.h"

namespace dorva::cli {

struct RunFigures {
  std::size_t calls = 0;
  std::size_t rows = 0;
  double call_seconds = 0;     // making records current, DORVA, collecting rows
  double results_seconds = 0;  // writing the rows as CSV
};

// Settles every loan of `s`, appending the rows to `csv` and handing the
// trace lines to `trace` (nullptr: no trace kept). The loans of `s` are
// left as the module left them. Returns false with `error` when the module
// could not be reached; stops early when `results` can no longer be
// written (the caller sees that in results.ok()).
bool RunPayroll(Scenario& s, ResultsCsv& csv, const OutputFile& results, standin::TraceSink* trace,
                RunFigures& figures, std::string& error);

}  // namespace dorva::cli

#endif  // DORVA_CLI_PAYROLL_RUN_H_
