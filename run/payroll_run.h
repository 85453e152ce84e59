// payroll_run.h: the payroll run over a scenario, as the payroll
// application makes it: the variables, concept codes and balances
// registered with the stand-in host, then, for each loan in file order, its
// records made current, one call of DORVA, its rows collected and what the
// module wrote back into the loan record kept.
#ifndef DORVA_RUN_PAYROLL_RUN_H_
#define DORVA_RUN_PAYROLL_RUN_H_

#include <cstddef>
#include <string>

#include "run/results_csv.h"
#include "scenario/scenario.h"
#include "standin/trace_file.h"

namespace dorva::run {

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
bool RunPayroll(scenario::Scenario& s, ResultsCsv& csv, const platform::OutputFile& results,
                standin::TraceSink* trace, RunFigures& figures, std::string& error);

}  // namespace dorva::run

#endif  // DORVA_RUN_PAYROLL_RUN_H_
