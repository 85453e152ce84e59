// whole_run.h: the payroll run as a whole, as `dorva run` makes it: the
// scenario read from its source (a scenario file, or a period of a store),
// every output opened beside its target, the loans settled (payroll_run.h)
// with the results, the trace, the loans-out file, the next period and the
// report as observers, the outputs completed, the run kept by the store's
// settlement when there is one, and only then the outputs put in place.
// Called on the main thread; it says which step failed and why, and the
// command turns that into a message and an exit status.
#ifndef DORVA_RUN_WHOLE_RUN_H_
#define DORVA_RUN_WHOLE_RUN_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/loan_source.h"
#include "run/next_period.h"
#include "run/payroll_run.h"
#include "run/run_results.h"
#include "run/settlement.h"
#include "scenario/plausibility.h"
#include "scenario/scenario.h"
#include "scenario/scenario_loader.h"

namespace dorva::run {

// Where the run's scenario and loans come from.
class RunSource {
 public:
  virtual ~RunSource() = default;
  // Reads the run's period, payroll type, concepts and variables into `s`,
  // and its loans either into s.loans or, left out of it, handed by loans()
  // in batches as the run takes them (settling on `jobs` threads). False
  // with `error` when it cannot (a store's source keeps the failure).
  virtual bool Open(scenario::Scenario& s, unsigned jobs, std::string& error) = 0;
  // The source as messages and the report name it, once opened.
  virtual const std::string& name() const = 0;
  // The loans when they are not in the scenario; nullptr when they are.
  virtual LoanSource* loans() { return nullptr; }
  // The store's side of the run, when the run is kept in a store.
  virtual Settlement* settlement() { return nullptr; }
  // A source that holds a settled run's outcomes (a store's run read
  // again): the run hands them on to the outputs instead of settling.
  virtual bool replays() const { return false; }
  virtual bool Replay(scenario::Scenario& /*s*/, RunObserver& /*observer*/, std::string& /*error*/) {
    return false;
  }
};

// A scenario file (or "-", standard input), read and checked whole.
class ScenarioFileSource : public RunSource {
 public:
  // `stream_limit`: the most read of a file that is no regular file.
  explicit ScenarioFileSource(std::string path,
                              std::uint64_t stream_limit = scenario::LoadOptions::kDefaultStreamLimit)
      : path_(std::move(path)), stream_limit_(stream_limit) {}
  bool Open(scenario::Scenario& s, unsigned jobs, std::string& error) override;
  const std::string& name() const override { return path_; }

 private:
  std::string path_;
  std::uint64_t stream_limit_;
};

// A page made of the whole run (the HTML report): begun once the scenario
// is read, it takes every outcome and writes itself as it goes, its end
// once the calls are done.
class RunPage {
 public:
  virtual ~RunPage() = default;
  // `setting` as read, `shown` the source as messages name it; `hand`
  // takes the page's text in order (a few bytes copied, then a text taken),
  // called from this thread (here, as the outcomes are handed on, and in
  // End): it is written on a thread of its own (run/page_writer.h), the
  // string taken left empty for the page to fill again. Returns the
  // observer of the run's outcomes.
  virtual RunObserver& Begin(const scenario::Scenario& setting, const std::string& shown,
                             std::function<void(std::string_view, std::string&)> hand) = 0;
  // Writes the rest of the page, once every outcome is handed on.
  virtual void End() = 0;
  // The traced calls the page lays out: the first this many.
  virtual std::size_t traced_calls() const = 0;
  // What the page makes of each batch of outcomes on the thread that
  // settled it (RunSettings::page_data); none by default.
  virtual std::function<void(std::span<const LoanOutcome>, std::unique_ptr<BatchPiece>&)> batch_data() const {
    return {};
  }
};

// The outputs, each a file name ("-": standard output).
struct RunOutputs {
  std::string results = "-";      // the results CSV
  bool spreadsheet_safe = false;  // in its spreadsheet form (results_csv.h)
  std::optional<std::string> trace;
  std::optional<std::string> loans_out;
  std::optional<std::string> next_out;  // the scenario of the next period
  std::optional<Cadence> every;         // its cadence; none: the settled period's
  std::optional<std::string> report;    // written by `report_page`
  RunPage* report_page = nullptr;
};

// How far the run came.
enum class RunStep {
  kDone,
  kNotOpened,         // the source could not be read (`error`)
  kNoPeriod,          // a next period is asked of a scenario without a first and last day
  kNoNextPeriod,      // the period after the scenario's would begin after 9999-12-31
  kOutputFailed,      // an output could not be opened, written or completed (`error`)
  kRunFailed,         // the calls could not be made, or the loans read (`error`)
  kNotKept,           // the settlement did not keep the run (it says why)
  kOutputsNotPlaced,  // kept, but the outputs could not all be put in place (`error`)
  kImplausible,       // strict, and plausibility findings stand (`findings`): nothing kept
};

struct WholeRunResult {
  RunStep step = RunStep::kDone;
  std::string error;
  std::size_t loans = 0;
  RunFigures figures;
  // The plausibility findings, counted as the loans were settled.
  scenario::Findings findings;
  // Wall times, in seconds: reading and checking the source, completing
  // the outputs and putting them in place after the calls, the report page
  // (part of that), and the whole (the calls: figures).
  double read_seconds = 0, after_seconds = 0, report_seconds = 0, total_seconds = 0;
};

// How the run settles.
struct WholeRunOptions {
  unsigned jobs = 1;               // RunSettings::jobs
  bool final_installment = false;  // RunSettings::final_installment
  // Keep nothing (no output put in place, no run in the store) while a
  // plausibility finding stands.
  bool strict = false;
  // An observer of the command's own (its warnings), handed every outcome
  // after the outputs.
  RunObserver* also = nullptr;
  // RunSettings::on_settled: the command's own look at each batch on the
  // thread that settled it (BalanceWarnings::OnSettled).
  std::function<void(std::span<const LoanOutcome>)> on_settled;
  bool progress = true;  // RunSettings::progress
  // RunSettings::explain.
  std::vector<ExplainChoice> explain;
};

// Runs the payroll of `source` with `outputs`.
WholeRunResult RunWhole(RunSource& source, const RunOutputs& outputs, const WholeRunOptions& options);

}  // namespace dorva::run

#endif  // DORVA_RUN_WHOLE_RUN_H_
