// payroll_run.h: the payroll run, as the payroll application makes it: the
// variables and concept codes registered with the stand-in host, then, for
// each loan a loan source hands in scenario order, its records made
// current, one call of DORVA, and the call's outcome (rows, trace lines,
// write-backs, facts) handed to the observers in scenario order. Called on
// one thread, which settles every loan or, with several jobs, takes the
// batches from the source and hands on what worker threads settle.
#ifndef DORVA_RUN_PAYROLL_RUN_H_
#define DORVA_RUN_PAYROLL_RUN_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "run/loan_source.h"
#include "run/run_results.h"
#include "scenario/plausibility.h"
#include "scenario/scenario.h"

namespace dorva::run {

// Worker threads kept for runs made one after another (the periods of a
// schedule), so that each run takes them instead of starting threads of
// its own (RunSettings::workers), and the batches they settle into keep
// their memory from run to run; each thread started when a run first takes
// it. Made, used and destroyed by one thread, which runs the payroll with
// it one run at a time.
class RunWorkers {
 public:
  explicit RunWorkers(unsigned count);
  ~RunWorkers();
  RunWorkers(const RunWorkers&) = delete;
  RunWorkers& operator=(const RunWorkers&) = delete;

  unsigned count() const { return count_; }

  struct State;  // payroll_run.cc's
  State& state() { return *state_; }

 private:
  unsigned count_;
  std::unique_ptr<State> state_;
};

// A loan chosen to be explained: an employee's loans, or one of them (as
// EMPLOYEE/LOAN; an employee whose code is that whole text also matches).
struct ExplainChoice {
  std::string employee;
  std::string loan;  // empty: every loan of the employee
};

struct RunSettings {
  // Keep the trace lines the module writes (for a trace file or a report);
  // without it they are dropped as they are written.
  bool keep_trace = false;
  // With keep_trace, the lines of the first this many calls that write any;
  // the lines of later calls are dropped (a report lays out only the first).
  std::size_t traced_calls_kept = SIZE_MAX;
  // Threads that settle the loans. 1 settles them on the calling thread
  // through the one results queue of the process; N > 1 settle them on N
  // worker threads (fewer for a short run: one for each 1 024 loans; a run of
  // 1 024 loans or fewer stays on the calling thread), each with a results
  // queue of its own (binding version 2), while the calling thread takes
  // the batches from the source and hands the outcomes on in scenario
  // order, asleep in between. Every outcome is the same for every number.
  unsigned jobs = 1;
  // With several jobs: each worker makes the lines of the results CSV of
  // the loans it settled (LoanOutcome::csv_lines), so that the observers'
  // thread only writes them.
  bool csv_on_workers = false;
  // With several jobs: each worker also writes the loans of its batch as
  // the loans-out file shows them (OutcomeBatch::loans_text), so that the
  // observers' thread only writes that text.
  bool loans_text_on_workers = false;
  // When set, with several jobs: called on each worker with the outcomes
  // of each batch it settled (after on_settled), to make what a page makes
  // of them into the batch's piece (OutcomeBatch::page_piece; null the
  // first time, else the one made for the batch before), so that the
  // observers' thread only takes it in. Several at once, each with a batch
  // of its own.
  std::function<void(std::span<const LoanOutcome>, std::unique_ptr<BatchPiece>&)> page_data;
  // The host's final-installment rule (run/final_installment.h): a call
  // that deducts beyond the loan's balance is made again with the
  // installment lowered to pay the loan off exactly; the outcome says so.
  bool final_installment = false;
  // The progress line on a terminal (run/progress.h); off where the caller
  // shows its own, as the schedule does.
  bool progress = true;
  // When set: each loan checked for plausibility (scenario/plausibility.h)
  // on the thread that settled it, as its call decided, right after it.
  scenario::PlausibilityCheck* plausibility = nullptr;
  // When set: called with each batch the source hands before its loans are
  // settled, on the thread that settles them (a worker, with several jobs:
  // several at once, each with a batch of its own). For a source whose
  // loans are filled in there, spread over the workers.
  std::function<void(const LoanBatch&)> on_taken;
  // When set: called with the outcomes of each batch once it is settled,
  // before they are handed on, on the thread that settled it (a worker,
  // with several jobs: several at once, each with a batch of its own). For
  // work on each loan that needs its outcome alone, spread over the
  // workers. The outcomes' loans are the source's: the hook may change them
  // (the observers then see them changed).
  std::function<void(std::span<const LoanOutcome>)> on_settled;
  // Loans explained on request: each one's call is made once more with its
  // trace switches on for this run only (standin::SetCallTraced), whatever
  // the variables say, and its outcome says so and holds those lines
  // (LoanOutcome::explanation), whatever keep_trace and traced_calls_kept.
  // The results and the data's own trace are those of the first call.
  std::vector<ExplainChoice> explain;
  // When set, with several jobs: the run's workers, at most count() of
  // them, are these.
  RunWorkers* workers = nullptr;
};

struct RunFigures {
  std::size_t calls = 0;
  std::size_t rows = 0;
  double call_seconds = 0;      // making records current, DORVA, collecting the outcomes
  double observer_seconds = 0;  // the observers (results, trace, ...) at work
};

// Settles every loan `source` hands, in the period, payroll type, concept
// codes and variables of `setting` (whose own loans are not looked at),
// handing each call's outcome to `observer`; the source's loans are left
// as the module left them. Returns false with `error` when the module
// could not be reached or the source failed; stops early, returning true,
// when the observer is no longer ok() (an output that cannot be written:
// the caller finds out from the observer).
bool RunPayroll(const scenario::Scenario& setting, LoanSource& source, const RunSettings& settings,
                RunObserver& observer, RunFigures& figures, std::string& error);

// The same over the loans of `s`, held in memory (ScenarioLoans).
bool RunPayroll(scenario::Scenario& s, const RunSettings& settings, RunObserver& observer,
                RunFigures& figures, std::string& error);

}  // namespace dorva::run

#endif  // DORVA_RUN_PAYROLL_RUN_H_
