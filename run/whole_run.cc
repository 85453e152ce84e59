#include "run/whole_run.h"

#include <chrono>
#include <cstdint>
#include <future>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/output_file.h"
#include "run/loans_out.h"
#include "run/page_writer.h"
#include "run/results_csv.h"
#include "run/trace_output.h"
#include "scenario/scenario_loader.h"
#include "scenario/scenario_writer.h"

namespace dorva::run {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

WholeRunResult Failed(RunStep step, std::string error) {
  WholeRunResult r;
  r.step = step;
  r.error = std::move(error);
  return r;
}

}  // namespace

bool ScenarioFileSource::Open(scenario::Scenario& s, unsigned jobs, std::string& error) {
  scenario::LoadOptions load;
  load.jobs = jobs;
  load.stream_limit_bytes = stream_limit_;
  return scenario::LoadScenarioFile(path_, load, s, error);
}

WholeRunResult RunWhole(RunSource& source, const RunOutputs& o, const WholeRunOptions& options) {
  const unsigned jobs = options.jobs;
  const Clock::time_point t_start = Clock::now();
  scenario::Scenario scenario;
  std::string error;
  if (!source.Open(scenario, jobs, error)) return Failed(RunStep::kNotOpened, error);
  Settlement* const settlement = source.settlement();
  const Clock::time_point t_loaded = Clock::now();
  // The next period must exist before anything is written.
  const std::optional<Period> period = ScenarioPeriod(scenario);
  const Cadence every = o.every ? *o.every : period ? CadenceOf(*period) : Cadence::kMonth;
  if (o.next_out && !period) return Failed(RunStep::kNoPeriod, "");
  if (o.next_out && !FollowingPeriod(period->last, every)) return Failed(RunStep::kNoNextPeriod, "");

  platform::OutputFile results;
  platform::OutputFile trace_file;
  platform::OutputFile loans_out;
  platform::OutputFile next_out;
  platform::OutputFile report_file;
  if (!results.Open(o.results, error) || (o.trace && !trace_file.Open(*o.trace, error)) ||
      (o.loans_out && !loans_out.Open(*o.loans_out, error)) ||
      (o.next_out && !next_out.Open(*o.next_out, error)) || (o.report && !report_file.Open(*o.report, error)))
    return Failed(RunStep::kOutputFailed, error);

  RunObservers observers;
  ResultsCsv csv(results, o.spreadsheet_safe ? CsvForm::kSpreadsheet : CsvForm::kPlain);
  observers.Add(csv);
  TraceOutput trace(trace_file);
  if (o.trace) observers.Add(trace);
  RunPage* const page = o.report ? o.report_page : nullptr;
  // The page is written as the outcomes come, on a thread of its own.
  std::optional<PageWriter> page_writer;
  if (page != nullptr) {
    PageWriter& writer = page_writer.emplace(report_file);
    observers.Add(page->Begin(scenario, source.name(), [&writer](std::string_view before, std::string& text) {
      writer.Hand(before, text);
    }));
  }
  if (settlement != nullptr) observers.Add(*settlement);
  // A store's loans may come in batches, never all in memory: the
  // loans-out file is written as they pass.
  LoanSource* const streamed = source.loans();
  WholeRunResult r;
  r.loans = streamed != nullptr ? streamed->size() : scenario.loans.size();
  std::optional<LoansOut> loans_text;
  if (o.loans_out) observers.Add(loans_text.emplace(scenario, loans_out));
  std::optional<NextPeriodLoans> next_loans;
  if (o.next_out) observers.Add(next_loans.emplace(*period));
  if (options.also != nullptr) observers.Add(*options.also);
  scenario::PlausibilityCheck plausibility(scenario, r.loans, scenario::PlausibilityCheck::Keep::kCounts,
                                           jobs);
  RunSettings settings;
  settings.plausibility = &plausibility;
  settings.final_installment = options.final_installment;
  settings.jobs = jobs;
  settings.progress = options.progress;
  settings.csv_on_workers = !o.spreadsheet_safe;  // the plain form's lines
  settings.loans_text_on_workers = o.loans_out.has_value();
  if (page != nullptr) settings.page_data = page->batch_data();
  // The trace file and the store keep every trace line; the report, the
  // lines of the first traced loans it lays out.
  settings.keep_trace = o.trace.has_value() || page != nullptr || settlement != nullptr;
  if (!o.trace && settlement == nullptr && page != nullptr) settings.traced_calls_kept = page->traced_calls();
  settings.explain = options.explain;
  settings.on_settled = options.on_settled;
  const bool settled = source.replays() ? source.Replay(scenario, observers, error)
                       : streamed != nullptr
                           ? RunPayroll(scenario, *streamed, settings, observers, r.figures, error)
                           : RunPayroll(scenario, settings, observers, r.figures, error);
  if (!settled) return Failed(RunStep::kRunFailed, error);
  // The repeated loans are found while the outputs are completed.
  std::future<scenario::Findings> found =
      std::async(std::launch::async, [&] { return plausibility.Finish(); });
  if (next_loans && !next_loans->ok()) return Failed(RunStep::kOutputFailed, next_loans->error());
  const Clock::time_point t_called = Clock::now();

  if ((o.trace && !trace_file.Finish(error)) || !results.Finish(error))
    return Failed(RunStep::kOutputFailed, error);
  if (o.loans_out) {
    loans_text->Finish();
    if (!loans_out.Finish(error)) return Failed(RunStep::kOutputFailed, error);
  }
  if (o.next_out) {
    scenario::Scenario next;
    if (!MakeNextScenario(scenario, every, std::move(next_loans->loans()), next, error))
      return Failed(RunStep::kOutputFailed, error);
    scenario::WriteScenario(next, [&next_out](std::string_view piece) {
      next_out.Write(piece);
      return next_out.ok();
    });
    if (!next_out.Finish(error)) return Failed(RunStep::kOutputFailed, error);
  }
  const Clock::time_point t_report = Clock::now();
  if (page != nullptr) {
    page->End();
    page_writer->Finish();
    if (!report_file.Finish(error)) return Failed(RunStep::kOutputFailed, error);
  }
  r.report_seconds = Seconds(Clock::now() - t_report);
  r.findings = found.get();
  if (options.strict && r.findings.total() > 0) {
    r.step = RunStep::kImplausible;
    return r;
  }
  // The store keeps the run only once every output is complete beside its
  // target; the outputs are put in place only once the store has kept it.
  if (settlement != nullptr && !settlement->Commit(r.loans)) return Failed(RunStep::kNotKept, "");
  std::vector<platform::OutputFile*> outputs = {&results};
  if (o.trace) outputs.push_back(&trace_file);
  if (o.loans_out) outputs.push_back(&loans_out);
  if (o.next_out) outputs.push_back(&next_out);
  if (o.report) outputs.push_back(&report_file);
  // The store is the record of the run: once it has committed, an output
  // that cannot be put in place leaves the run kept.
  if (!platform::OutputFile::PublishAll(outputs, error)) {
    r.step = settlement != nullptr ? RunStep::kOutputsNotPlaced : RunStep::kOutputFailed;
    r.error = error;
    return r;
  }
  const Clock::time_point t_written = Clock::now();
  r.read_seconds = Seconds(t_loaded - t_start);
  r.after_seconds = Seconds(t_written - t_called);
  r.total_seconds = Seconds(t_written - t_start);
  return r;
}

}  // namespace dorva::run
