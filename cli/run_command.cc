// run_command.cc: `dorva run`: its options, the request built and checked
// (run_request.h), the run made by run/whole_run over a scenario file or a
// store, and its outcome turned into a message and an exit status.
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/check_command.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/diff_store.h"
#include "cli/run_request.h"
#include "cli/store_commands.h"
#include "explain/run_diff.h"
#include "platform/interrupt.h"
#include "platform/run_threads.h"
#include "report/run_report.h"
#include "run/balance_warnings.h"
#include "run/run_target.h"
#include "run/whole_run.h"

namespace dorva::cli {
namespace {

// Binds the command name for RunCommand's messages; ShowCommand has its own lambda that says
// "show" instead.
int UsageError(const std::string& what) { return cli::UsageError("run", what); }

// The HTML report as the run's page; for a store run with `previous` set,
// with what changed against the settled period before (cli/diff_store.h).
class ReportPage : public run::RunPage {
 public:
  // The decimals are kept twice: decimals_ is what the page uses, 2 when none were given, and
  // given_ remembers whether the user chose them, so that CompareWithPrevious knows if it may
  // replace them.
  ReportPage(bool final_installment, std::optional<int> decimals, bool store)
      : final_installment_(final_installment),
        decimals_(decimals.value_or(2)),
        given_(decimals),
        store_(store) {}
  // Builds the report and returns the observer that the run feeds. The returned reference is to a
  // member, so the page has to outlive the run. compare_ and shown_ are read here, which means
  // CompareWithPrevious and RuleOf have no effect on the wiring or the rule once the run has
  // begun.
  run::RunObserver& Begin(const scenario::Scenario& setting, const std::string& shown,
                          std::function<void(std::string_view, std::string&)> hand) override {
    // A rule recorded with a shown run wins over the option; with no shown run, or a record that
    // doesn't say, final_installment_ is used.
    const std::optional<bool> recorded = shown_ != nullptr ? shown_->final_installment() : std::nullopt;
    report_.emplace(setting, shown, report::RunReportLimits{}, decimals_, store_)
        .SetFinalInstallment(recorded.value_or(final_installment_));
    report_->Stream(std::move(hand));
    if (!compare_) return *report_;
    // The reader has to exist before the first outcome arrives, because Collect::Settled
    // dereferences it unchecked.
    collect_.reader.emplace(setting);
    both_.Add(*report_);
    both_.Add(collect_);
    return both_;
  }
  // Compares the loans read before the run with those collected during it. SetChanges must come
  // before the report's End, and it is handed a pointer to diff_, which is why the diff is a
  // member and not a local.
  void End() override {
    if (compare_) {
      diff_ = explain::Compare(before_, collect_.loans, false, decimals_);
      report_->SetChanges(&diff_, previous_, unknown_);
    }
    report_->End();
  }
  // Takes the limit from the same default RunReportLimits that Begin gives the report; changing
  // one without the other would let the two disagree.
  std::size_t traced_calls() const override { return report::RunReportLimits{}.traced_loans; }
  std::function<void(std::span<const run::LoanOutcome>, std::unique_ptr<run::BatchPiece>&)> batch_data()
      const override {
    // The function returned holds a plain pointer into report_, so Begin must already have filled
    // the optional, and the page must live as long as the function is used.
    const report::RunReport* report = &*report_;
    return [report](std::span<const run::LoanOutcome> outcomes, std::unique_ptr<run::BatchPiece>& piece) {
      report->MakePiece(outcomes, piece);
    };
  }
  // A run read again: the rule as its record says, where it does.
  void RuleOf(const ShownRun* shown) { shown_ = shown; }

  // The store run's period before, read before the run.
  void CompareWithPrevious(const std::string& target, const StoreRequest& settle, bool shown_last = false) {
    // Set even if the read below fails: the page then still gets its comparison, with the reason
    // in unknown_.
    compare_ = true;
    int digits = decimals_;
    // A failure that left its own reason keeps it; the general wording is only for a failure that
    // left none.
    if (!StorePreviousLoans(target, settle, shown_last, before_, previous_, digits, unknown_) &&
        unknown_.empty())
      unknown_ = "the store could not be read";
    // For example, with no --currency-decimals and a store that gives 0, the page changes from 2
    // places to 0; with --currency-decimals 3 it stays at 3.
    if (!given_) decimals_ = digits;  // the store's currency setting
  }

 private:
  // Gathers this run's side of the comparison, one entry for each settled outcome, in the order
  // they arrive.
  struct Collect : run::RunObserver {
    void Settled(const run::LoanOutcome& o) override { loans.push_back(reader->Read(o)); }
    std::optional<explain::LoanReader> reader;  // of the run's setting, from its start
    std::vector<explain::LoanSide> loans;
  };
  bool final_installment_;
  // Borrowed, not owned: null for `dorva run`, otherwise the run that Show holds, which must be
  // alive when Begin reads it.
  const ShownRun* shown_ = nullptr;
  int decimals_;
  std::optional<int> given_;
  bool store_;
  bool compare_ = false;
  std::vector<explain::LoanSide> before_;
  std::string previous_, unknown_;
  Collect collect_;
  run::RunObservers both_;
  explain::RunDiff diff_;
  std::optional<report::RunReport> report_;
};

// The outputs' time is a sum of two parts: 0.2 s of results during the calls and 0.3 s of files
// after print as 0.5 s. The report's line is a share of the files' part, not a further amount to
// add.
void PrintTimings(const run::WholeRunResult& r, bool report) {
  const run::RunFigures& f = r.figures;
  PrintMessage(
      "dorva: read and check  %8.3f s  (%zu loans)\n"
      "dorva: calls           %8.3f s  (%zu calls, %zu rows)\n"
      "dorva: write outputs   %8.3f s  (results %.3f s during the calls, files %.3f s after)\n"
      "dorva: total           %8.3f s\n",
      r.read_seconds, r.loans, f.call_seconds, f.calls, f.rows, f.observer_seconds + r.after_seconds,
      f.observer_seconds, r.after_seconds, r.total_seconds);
  if (report) PrintMessage("dorva: report page     %8.3f s  (of the files after)\n", r.report_seconds);
}

// The exit status of a run that ended as `r` says, its message printed.
int Status(const run::WholeRunResult& r, const run::RunSource& source, StoreRun* store) {
  // These steps get the same message and status whether the source is a scenario file or a store,
  // so they are handled before the store is asked.
  switch (r.step) {
    case run::RunStep::kNoPeriod:
      PrintMessage("dorva: %s: --next-out needs the scenario's period, its first and last day\n",
                   source.name().c_str());
      return kExitUsage;
    case run::RunStep::kNoNextPeriod:
      PrintMessage("dorva: %s: the period after the scenario's would begin after 9999-12-31\n",
                   source.name().c_str());
      return kExitUsage;
    case run::RunStep::kOutputFailed:
      PrintMessage("dorva: %s\n", r.error.c_str());
      return kExitWriteFailed;
    case run::RunStep::kImplausible:
      return Plausible(source.name(), r.findings, true, "settled");
    default:
      break;
  }
  // Every step left over, success included, is the store's to judge; the lines below serve only a
  // run without one.
  if (store != nullptr) return store->Status(r);
  if (r.step == run::RunStep::kDone) return kExitDone;
  PrintError(r.error);
  // A scenario that cannot be read or is invalid is refused before the run.
  return r.step == run::RunStep::kNotOpened ? kExitUsage : kExitWriteFailed;
}

// The outputs `o` names, the report made on `page`.
run::RunOutputs OutputsOf(const RunRequest& o, ReportPage& page) {
  run::RunOutputs outputs;
  outputs.results = o.output;
  outputs.spreadsheet_safe = o.spreadsheet_safe;
  outputs.trace = o.trace;
  outputs.loans_out = o.loans_out;
  outputs.next_out = o.next_out;
  outputs.every = o.every;
  outputs.report = o.report;
  // The page is lent, whether or not a report was asked for, and must outlive the run that uses
  // these outputs.
  outputs.report_page = &page;
  return outputs;
}

// Expects a request that CheckRunRequest has passed. The page is set up first, then the source is
// chosen, the run made, and its result turned into a status that decides what else is printed.
int Run(const RunRequest& o) {
  platform::InstallInterruptCleanup(kInterrupted);
  ReportPage page(o.final_installment, o.decimals, run::IsStoreTarget(o.target));
  // Has to come before RunWhole, whose run settles the period and calls the page's Begin.
  if (o.report && run::IsStoreTarget(o.target)) page.CompareWithPrevious(o.target, o.settle);
  const run::RunOutputs outputs = OutputsOf(o, page);
  std::unique_ptr<StoreRun> store;
  if (run::IsStoreTarget(o.target)) {
    int status = kExitUsage;
    // The request is const, so a copy is completed with the two settings that are held beside
    // o.settle rather than in it.
    StoreRequest settle = o.settle;
    settle.final_installment = o.final_installment;
    settle.explain = o.explain;
    store = StoreRun::For(o.target, settle, status);
    if (!store) return status;
  }
  // Constructed for a store too, but used as the source only when there is no store; the cast
  // below gives both branches one type.
  run::ScenarioFileSource file(o.target, o.stream_limit);
  run::RunSource& source = store ? static_cast<run::RunSource&>(*store) : file;
  run::BalanceWarnings balance_warnings(stderr, o.all_warnings);
  run::WholeRunOptions options;
  options.jobs = o.jobs;
  options.final_installment = o.final_installment;
  options.strict = o.strict;
  options.explain = o.explain;
  // The same object watches the run and supplies the on_settled callback, so it is declared before
  // the run and finished after it.
  options.also = &balance_warnings;
  options.on_settled = balance_warnings.OnSettled();
  options.progress = !Quiet();
  const run::WholeRunResult r = run::RunWhole(source, outputs, options);
  const int status = Status(r, source, store.get());
  // Status has already passed the findings of an implausible run to Plausible, so they are
  // reported here only after success, and not under the quiet setting.
  if (status == kExitDone && !Quiet()) {
    balance_warnings.Finish();
    Plausible(source.name(), r.findings, false, "settled");
  }
  if (status == kExitDone && o.timings) PrintTimings(r, o.report.has_value());
  return status;
}

// Checks the options and operands of `dorva run` and runs it.
int RunCommand(RunRequest& o, const std::vector<std::string>& operands,
               const std::optional<std::string>& every, const std::optional<std::string>& jobs) {
  // The text is parsed here and not while the options are read, so a bad value ends as a usage
  // error naming what was typed.
  if (every) {
    o.every = run::ParseCadence(*every);
    if (!o.every) return UsageError("--every is month or half-month, not '" + *every + "'");
  }
  if (jobs) {
    if (const auto problem = ParseJobs(*jobs, o.jobs)) return UsageError(*problem);
  }
  if (operands.empty()) return UsageError("run needs a scenario file or a store");
  if (operands.size() > 1)
    return UsageError("run takes one scenario file or store, not " + std::to_string(operands.size()));
  o.target = operands[0];
  // Must pass before Run, which opens the source and writes the outputs.
  if (const auto problem = CheckRunRequest(o)) return UsageError(*problem);
  o.jobs = platform::RunThreads(o.jobs);
  return Run(o);
}

// Plays a stored run through the same RunWhole and outputs as a fresh one, but with default
// options: strictness, jobs and balance warnings have no part in it.
int Show(const RunRequest& o) {
  platform::InstallInterruptCleanup(kInterrupted);
  ReportPage page(o.final_installment, o.decimals, true);
  // The page of a period's current run, as its run made it.
  if (o.report && !o.show->run && !o.show->employee)
    page.CompareWithPrevious(o.target, {o.show->period}, true);
  const run::RunOutputs outputs = OutputsOf(o, page);
  int status = kExitUsage;
  std::unique_ptr<ShownRun> shown = ShownRun::For(o.target, *o.show, status);
  if (!shown) return status;
  // Needed before RunWhole, since Begin reads the recorded rule.
  page.RuleOf(shown.get());
  const run::WholeRunResult r = run::RunWhole(*shown, outputs, run::WholeRunOptions{});
  // The three steps about outputs and periods share their messages with `dorva run`; the rest go
  // to the shown run's own Status.
  switch (r.step) {
    case run::RunStep::kNoPeriod:
    case run::RunStep::kNoNextPeriod:
    case run::RunStep::kOutputFailed:
      return Status(r, *shown, nullptr);
    default:
      return shown->Status(r);
  }
}

// Relies on o.show being set, which AddShowCommand does; it is dereferenced here without a test.
int ShowCommand(RunRequest& o, const std::vector<std::string>& operands,
                const std::optional<std::string>& every) {
  const auto usage = [](const std::string& what) { return cli::UsageError("show", what); };
  if (every) {
    o.every = run::ParseCadence(*every);
    if (!o.every) return usage("--every is month or half-month, not '" + *every + "'");
  }
  if (operands.size() != 1) return usage("show takes one store");
  o.target = operands[0];
  if (!run::IsStoreTarget(o.target)) return usage(o.target + ": a scenario file, not a store");
  if (o.show->period && o.show->run) return usage("--period and --run both name a run: give one");
  if (o.show->period && !ParseDay(*o.show->period))
    return usage("--period " + *o.show->period + ": not a real date of the form YYYY-MM-DD");
  // Digits only, so "-1" and "+5" are refused while "007" passes. At most 18 digits means that an
  // accepted number fits in a signed 64-bit integer.
  if (o.show->run && (o.show->run->empty() || o.show->run->size() > 18 ||
                      o.show->run->find_first_not_of("0123456789") != std::string::npos))
    return usage("--run " + *o.show->run + ": not a run number");
  if (o.show->loan && !o.show->employee) return usage("--loan needs the --employee whose loan it is");
  if (const auto problem = CheckRunRequest(o)) return usage(*problem);
  return Show(o);
}

// The options of the outputs, run's and show's alike.
void AddOutputOptions(CommandLine& line, CLI::App& command, RunRequest& o,
                      std::optional<std::string>& every) {
  line.Value(command, "--output", o.output);
  line.Value(command, "--trace", o.trace);
  line.Value(command, "--loans-out", o.loans_out);
  line.Value(command, "--next-out", o.next_out);
  line.Value(command, "--every", every, "a value");
  line.Value(command, "--report", o.report);
}

}  // namespace

void AddShowCommand(CommandLine& line) {
  struct Parsed {
    RunRequest options;
    std::vector<std::string> operands;
    std::optional<std::string> every;
  };
  // The options are bound to fields of this object and read after the function has returned; the
  // command's lambda holds a share of it, which keeps them alive.
  auto p = std::make_shared<Parsed>();
  RunRequest& o = p->options;
  // Must precede the bindings below, which reach into o.show.
  o.show.emplace();
  CLI::App& show = line.Add("show", [p] { return ShowCommand(p->options, p->operands, p->every); });
  AddOutputOptions(line, show, o, p->every);
  line.Value(show, "--period", o.show->period, "a value");
  line.Value(show, "--run", o.show->run, "a run number");
  line.Value(show, "--employee", o.show->employee, "a value");
  line.Value(show, "--loan", o.show->loan, "a value");
  line.Flag(show, "--spreadsheet-safe", o.spreadsheet_safe);
  line.Checked(show, "--final-installment", o.final_installment, ParseFinalInstallment, "on or off");
  line.Operands(show, p->operands);
}

void AddRunCommand(CommandLine& line) {
  struct Parsed {
    RunRequest options;
    std::vector<std::string> operands;
    std::optional<std::string> every;
    std::optional<std::string> jobs;
  };
  auto p = std::make_shared<Parsed>();
  RunRequest& o = p->options;
  CLI::App& run = line.Add("run", [p] { return RunCommand(p->options, p->operands, p->every, p->jobs); });
  AddOutputOptions(line, run, o, p->every);
  line.Flag(run, "--timings", o.timings);
  line.Flag(run, "--strict", o.strict);
  // Kept as text until RunCommand parses it, as is --every.
  line.Value(run, "--jobs", p->jobs, "a number of threads");
  line.Value(run, "--period", o.settle.period, "a value");
  line.Flag(run, "--replace", o.settle.replace);
  line.Flag(run, "--next", o.settle.next);
  line.Checked(run, "--final-installment", o.final_installment, ParseFinalInstallment, "on or off");
  line.Flag(run, "--all-warnings", o.all_warnings);
  line.Each(
      run, "--explain",
      [&o](const std::string& text) {
        // Splits at the first slash: "E7/L2" gives E7 and L2, "E7" and "E7/" give E7 with an empty
        // loan, "E7/L2/x" gives E7 and "L2/x". "/L2" has no employee and is refused.
        const std::size_t slash = text.find('/');
        if (text.empty() || slash == 0) throw UsageProblem{"--explain needs EMPLOYEE or EMPLOYEE/LOAN"};
        o.explain.push_back(
            {text.substr(0, slash), slash == std::string::npos ? "" : text.substr(slash + 1)});
      },
      "EMPLOYEE or EMPLOYEE/LOAN");
  line.Each(
      run, "--currency-decimals",
      [&o](const std::string& text) {
        // Parsed into a local, so o.decimals stays unset unless the text is good.
        int places = 2;
        if (const auto problem = ParseCurrencyDecimals(text, places)) throw UsageProblem{*problem};
        o.decimals = places;
      },
      "a number of places");
  line.Flag(run, "--spreadsheet-safe", o.spreadsheet_safe);
  line.StreamLimit(run, o.stream_limit);
  line.Operands(run, p->operands);
}

}  // namespace dorva::cli
