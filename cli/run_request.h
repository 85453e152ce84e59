// run_request.h: `dorva run` as its command line asks it, and the one check
// of the request, made before anything is opened: the same on every
// platform (the Windows build refuses what the Linux build refuses, with
// the same message; it lacks only the opening of a store). Used on the
// main thread.
#ifndef DORVA_CLI_RUN_REQUEST_H_
#define DORVA_CLI_RUN_REQUEST_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/next_period.h"
#include "run/payroll_run.h"
#include "scenario/scenario_loader.h"

namespace dorva::cli {

// The period of a store that `dorva run STORE` settles.
struct StoreRequest {
  std::optional<std::string> period;             // --period: its first day
  bool replace = false;                          // --replace
  bool next = false;                             // --next: a new period after the last settled one
  bool final_installment = false;                // RunRequest::final_installment, recorded with the run
  std::vector<run::ExplainChoice> explain = {};  // RunRequest::explain, kept with the run
};

// The run of a store that `dorva show STORE` makes the outputs of again:
// one by its number, or the current run of a period (none: of the last
// settled one).
struct ShowRequest {
  std::optional<std::string> period;
  std::optional<std::string> run;
  // Only the loans of this employee (and this loan number), when given.
  std::optional<std::string> employee, loan;
};

struct RunRequest {
  std::string target;  // a scenario file or a store (run/run_target.h)
  std::string output = "-";
  std::optional<std::string> trace;
  std::optional<std::string> loans_out;
  std::optional<std::string> next_out;
  std::optional<run::Cadence> every;
  std::optional<std::string> report;
  bool timings = false;
  bool final_installment = false;           // --final-installment on (run/final_installment.h)
  bool all_warnings = false;                // --all-warnings
  bool spreadsheet_safe = false;            // --spreadsheet-safe
  bool strict = false;                      // --strict: settle nothing while a plausibility finding stands
  std::vector<run::ExplainChoice> explain;  // --explain EMPLOYEE[/LOAN]
  // --currency-decimals: the places amounts are shown with (else a store's
  // currency setting, or 2).
  std::optional<int> decimals;
  StoreRequest settle;              // when `target` names a store
  std::optional<ShowRequest> show;  // `dorva show`: the outputs of a settled run again
  unsigned jobs = 0;                // 0: the number of cores
  std::uint64_t stream_limit = scenario::LoadOptions::kDefaultStreamLimit;  // --stream-limit
};

// What is wrong with `request`, if anything, in the words of the command
// line's options.
std::optional<std::string> CheckRunRequest(const RunRequest& request);

// Whether two names given for outputs or inputs are one file, or would be
// once made ("a.csv" and "./a.csv"; on Windows "A.CSV" too); standard
// input ("-") is none.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace dorva::cli

#endif  // DORVA_CLI_RUN_REQUEST_H_
