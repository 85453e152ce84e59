// run_command.cc: `dorva run`: its options, the request built and checked
// (run_request.h), the run made by run/whole_run over a scenario file or a
// store, and its outcome turned into a message and an exit status.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/run_request.h"
#include "cli/store_commands.h"
#include "platform/interrupt.h"
#include "platform/run_threads.h"
#include "report/run_report.h"
#include "run/balance_warnings.h"
#include "run/run_target.h"
#include "run/whole_run.h"

namespace dorva::cli {
namespace {

constexpr char kRunUsage[] =
    "Usage: dorva run SCENARIO.json [--output RESULTS.csv] [--trace TRACE.txt]\n"
    "                 [--loans-out AFTER.json] [--next-out NEXT.json [--every CADENCE]]\n"
    "                 [--report RUN.html] [--jobs N] [--timings] [--strict]\n"
    "                 [--final-installment on|off] [--all-warnings]\n"
    "                 [--currency-decimals N]\n"
    "       dorva run STORE [--period YYYY-MM-DD [--replace] | --next]\n"
    "                 [options above]\n"
    "\n"
    "Settles the loans of SCENARIO.json in file order, one call of DORVA each,\n"
    "and writes the rows appended to the results queue as CSV\n"
    "(employee,loan,concept,amount). The whole scenario is checked before the\n"
    "first call; an invalid one is refused whole.\n"
    "\n"
    "From a STORE (a postgresql:// URI or a SQLite file) it settles one period:\n"
    "the one --period names, or else the earliest one not settled yet, and keeps\n"
    "the run (its rows, trace lines, write-backs and facts) in the store, all in\n"
    "one transaction. A period is settled once; --replace settles it again.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE  the results CSV (default: standard output)\n"
    "  --trace FILE       the trace file, one line per trace record\n"
    "  --loans-out FILE   the scenario again, with every loan as the run left it,\n"
    "                     (F_Ult_Int and Per_I as the module wrote them back)\n"
    "  --next-out FILE    the scenario of the next period, made as the payroll\n"
    "                     does between two periods (docs/schedule.md): balances\n"
    "                     less the capital posted, last deduction and last\n"
    "                     interest dates moved, paid-off loans left out\n"
    "  --every CADENCE    the period of --next-out: month or half-month\n"
    "                     (default: half-month when the scenario's period is\n"
    "                     the 1st to the 15th or the 16th to the last day)\n"
    "  --report FILE      the run as one self-contained HTML page: totals per\n"
    "                     concept, the loans worth a second look, every loan,\n"
    "                     and the trace of the traced loans step by step\n"
    "  -j, --jobs N       read and check the scenario on N threads, and settle\n"
    "                     its loans on N threads while one more writes the\n"
    "                     outputs (default: the number of cores); every output\n"
    "                     and every message is the same for every N\n"
    "  --final-installment on|off\n"
    "                     on: a call whose capital part goes beyond the loan's\n"
    "                     balance is made again with the installment lowered to\n"
    "                     pay the loan off exactly (docs/schedule.md); off (the\n"
    "                     default): the payroll's installment stands\n"
    "  --all-warnings     name every loan warned about, not only the first few\n"
    "  --currency-decimals N\n"
    "                     the places of the currency's smallest unit to which\n"
    "                     the report rounds the amounts it shows (0 to 9,\n"
    "                     default 2); the results CSV keeps every amount exact\n"
    "  --spreadsheet-safe the results CSV to be opened in a spreadsheet: a text\n"
    "                     that begins with = + - @ ' a tab or a carriage return\n"
    "                     gets a leading ', so that none becomes a formula (not\n"
    "                     the default: programs read the CSV's texts as they are)\n"
    "  --stream-limit SIZE\n"
    "                     the most read of a scenario that is no regular file (a\n"
    "                     pipe, a device): 2G unless given, such as 4G or 3000M\n"
    "  --timings          print to standard error the wall time of reading and\n"
    "                     checking the scenario, of the calls, and of writing the\n"
    "                     outputs\n"
    "  --strict           settle nothing while the scenario has plausibility\n"
    "                     findings (see 'dorva check'): exit 2, no output kept;\n"
    "                     without it their count is told on standard error\n"
    "  --period DAY       (a store) the period that starts on DAY, YYYY-MM-DD\n"
    "  --replace          (a store) settle again a period already settled: its\n"
    "                     earlier run is undone and replaced\n"
    "  --next             (a store) make and settle the period after the last\n"
    "                     settled one, of the same length, from its loans as the\n"
    "                     payroll leaves them between two periods\n"
    "  -q, --quiet        nothing on standard error but errors: no progress\n"
    "                     line, no count of warnings or findings, no word of\n"
    "                     the period settled\n"
    "  -h, --help         show this help\n"
    "\n"
    "A loan whose deduction goes beyond its balance, or whose installment the\n"
    "rule lowered, is counted on standard error with the first such loans.\n"
    "\n"
    "FILE may be '-' for standard output. A file is written beside its target\n"
    "and put in place only when the run has completed; an existing target that\n"
    "is not a regular file (/dev/null, a pipe) is written straight to.\n"
    "\n"
    "Exit status: 0 the run completed; 1 an output could not be written, or the\n"
    "store failed during the run (disk full, connection lost); 2 a usage error,\n"
    "an invalid scenario, a store that cannot be opened or is of another schema\n"
    "version, a period that does not exist or is settled already, plausibility\n"
    "findings with --strict; 130 or 143 interrupted. A run that does not\n"
    "complete leaves the store as it was.\n";

int UsageError(const std::string& what) { return cli::UsageError("run", what); }

// The HTML report as the run's page.
class ReportPage : public run::RunPage {
 public:
  ReportPage(bool final_installment, int decimals, bool store)
      : final_installment_(final_installment), decimals_(decimals), store_(store) {}
  run::RunObserver& Begin(const scenario::Scenario& setting, const std::string& shown) override {
    report_.emplace(setting, shown, report::RunReportLimits{}, decimals_, store_)
        .SetFinalInstallment(final_installment_);
    return *report_;
  }
  std::string Text() const override { return report_->Page(); }
  std::size_t traced_calls() const override { return report::RunReportLimits{}.traced_loans; }

 private:
  bool final_installment_;
  int decimals_;
  bool store_;
  std::optional<report::RunReport> report_;
};

void PrintTimings(const run::WholeRunResult& r, bool report) {
  const run::RunFigures& f = r.figures;
  std::fprintf(stderr,
               "dorva: read and check  %8.3f s  (%zu loans)\n"
               "dorva: calls           %8.3f s  (%zu calls, %zu rows)\n"
               "dorva: write outputs   %8.3f s  (results %.3f s during the calls, files %.3f s after)\n"
               "dorva: total           %8.3f s\n",
               r.read_seconds, r.loans, f.call_seconds, f.calls, f.rows, f.observer_seconds + r.after_seconds,
               f.observer_seconds, r.after_seconds, r.total_seconds);
  if (report)
    std::fprintf(stderr, "dorva: report page     %8.3f s  (of the files after)\n", r.report_seconds);
}

// The exit status of a run that ended as `r` says, its message printed.
int Status(const run::WholeRunResult& r, const run::RunSource& source, StoreRun* store) {
  switch (r.step) {
    case run::RunStep::kNoPeriod:
      std::fprintf(stderr, "dorva: %s: --next-out needs the scenario's period, its first and last day\n",
                   source.name().c_str());
      return kExitUsage;
    case run::RunStep::kNoNextPeriod:
      std::fprintf(stderr, "dorva: %s: the period after the scenario's would begin after 9999-12-31\n",
                   source.name().c_str());
      return kExitUsage;
    case run::RunStep::kOutputFailed:
      std::fprintf(stderr, "dorva: %s\n", r.error.c_str());
      return kExitWriteFailed;
    case run::RunStep::kImplausible:
      return Plausible(source.name(), r.findings, true, "settled");
    default:
      break;
  }
  if (store != nullptr) return store->Status(r);
  if (r.step == run::RunStep::kDone) return kExitDone;
  PrintError(r.error);
  // A scenario that cannot be read or is invalid is refused before the run.
  return r.step == run::RunStep::kNotOpened ? kExitUsage : kExitWriteFailed;
}

int Run(const RunRequest& o) {
  platform::InstallInterruptCleanup();
  ReportPage page(o.final_installment, o.decimals, run::IsStoreTarget(o.target));
  run::RunOutputs outputs;
  outputs.results = o.output;
  outputs.spreadsheet_safe = o.spreadsheet_safe;
  outputs.trace = o.trace;
  outputs.loans_out = o.loans_out;
  outputs.next_out = o.next_out;
  outputs.every = o.every;
  outputs.report = o.report;
  outputs.report_page = &page;
  std::unique_ptr<StoreRun> store;
  if (run::IsStoreTarget(o.target)) {
    int status = kExitUsage;
    store = StoreRun::For(o.target, o.settle, status);
    if (!store) return status;
  }
  run::ScenarioFileSource file(o.target, o.stream_limit);
  run::RunSource& source = store ? static_cast<run::RunSource&>(*store) : file;
  run::BalanceWarnings balance_warnings(stderr, o.all_warnings);
  run::WholeRunOptions options;
  options.jobs = o.jobs;
  options.final_installment = o.final_installment;
  options.strict = o.strict;
  options.also = &balance_warnings;
  options.progress = !Quiet();
  const run::WholeRunResult r = run::RunWhole(source, outputs, options);
  const int status = Status(r, source, store.get());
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
  if (const auto problem = CheckRunRequest(o)) return UsageError(*problem);
  o.jobs = platform::RunThreads(o.jobs);
  return Run(o);
}

constexpr char kShowUsage[] =
    "Usage: dorva show STORE [--period YYYY-MM-DD | --run N] [--employee CODE [--loan NUMBER]]\n"
    "                  [--output RESULTS.csv]\n"
    "                  [--trace TRACE.txt] [--loans-out AFTER.json]\n"
    "                  [--next-out NEXT.json [--every CADENCE]] [--report RUN.html]\n"
    "\n"
    "Makes again, from the store alone, the outputs of a settled run: the\n"
    "current run of the period that starts on the --period day, the run of\n"
    "number --run N (a replaced one too), or else the current run of the last\n"
    "settled period. Each output is byte for byte what the run wrote, when the\n"
    "run was made by this release; where it was made by another, the outputs\n"
    "are as this release writes them, and the command says so. The period and\n"
    "the run are checked against their seals first. --employee (and --loan)\n"
    "keeps to the loans of one employee (one loan of theirs): each output\n"
    "holds what the run wrote of them, its trace their lines.\n"
    "\n"
    "The options are those of 'dorva run' (see 'dorva run --help'); without\n"
    "--output the rows go to standard output. --spreadsheet-safe and\n"
    "--final-installment, which change how the outputs are written, are given\n"
    "as the run was given them.\n"
    "\n"
    "Exit status: 0 written; 1 an output could not be written; 2 a usage error,\n"
    "a store that cannot be opened, no such period or run, or a period or run\n"
    "that no longer matches its seal (the store is damaged or was changed\n"
    "outside dorva: the message names what).\n";

int Show(const RunRequest& o) {
  platform::InstallInterruptCleanup();
  ReportPage page(o.final_installment, o.decimals, true);
  run::RunOutputs outputs;
  outputs.results = o.output;
  outputs.spreadsheet_safe = o.spreadsheet_safe;
  outputs.trace = o.trace;
  outputs.loans_out = o.loans_out;
  outputs.next_out = o.next_out;
  outputs.every = o.every;
  outputs.report = o.report;
  outputs.report_page = &page;
  int status = kExitUsage;
  std::unique_ptr<ShownRun> shown = ShownRun::For(o.target, *o.show, status);
  if (!shown) return status;
  const run::WholeRunResult r = run::RunWhole(*shown, outputs, run::WholeRunOptions{});
  switch (r.step) {
    case run::RunStep::kNoPeriod:
    case run::RunStep::kNoNextPeriod:
    case run::RunStep::kOutputFailed:
      return Status(r, *shown, nullptr);
    default:
      return shown->Status(r);
  }
}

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
  if (o.show->run && (o.show->run->empty() || o.show->run->size() > 18 ||
                      o.show->run->find_first_not_of("0123456789") != std::string::npos))
    return usage("--run " + *o.show->run + ": not a run number");
  if (o.show->loan && !o.show->employee) return usage("--loan needs the --employee whose loan it is");
  if (const auto problem = CheckRunRequest(o)) return usage(*problem);
  return Show(o);
}

}  // namespace

void AddShowCommand(CommandLine& line) {
  struct Parsed {
    RunRequest options;
    std::vector<std::string> operands;
    std::optional<std::string> every;
  };
  auto p = std::make_shared<Parsed>();
  RunRequest& o = p->options;
  o.show.emplace();
  CLI::App& show =
      line.Add("show", kShowUsage, [p] { return ShowCommand(p->options, p->operands, p->every); });
  line.Value(show, "--output", o.output);
  line.Value(show, "--trace", o.trace);
  line.Value(show, "--loans-out", o.loans_out);
  line.Value(show, "--next-out", o.next_out);
  line.Value(show, "--every", p->every, "a value");
  line.Value(show, "--report", o.report);
  line.Value(show, "--period", o.show->period, "a value");
  line.Value(show, "--run", o.show->run, "a run number");
  line.Value(show, "--employee", o.show->employee, "a value");
  line.Value(show, "--loan", o.show->loan, "a value");
  line.Flag(show, "--spreadsheet-safe", o.spreadsheet_safe);
  line.Each(
      show, "--final-installment",
      [&o](const std::string& text) {
        if (const auto problem = ParseFinalInstallment(text, o.final_installment))
          throw UsageProblem{*problem};
      },
      "on or off");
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
  CLI::App& run =
      line.Add("run", kRunUsage, [p] { return RunCommand(p->options, p->operands, p->every, p->jobs); });
  line.Value(run, "--output", o.output);
  line.Value(run, "--trace", o.trace);
  line.Value(run, "--loans-out", o.loans_out);
  line.Value(run, "--next-out", o.next_out);
  line.Value(run, "--every", p->every, "a value");
  line.Value(run, "--report", o.report);
  line.Flag(run, "--timings", o.timings);
  line.Flag(run, "--strict", o.strict);
  line.Value(run, "--jobs", p->jobs, "a number of threads");
  line.Value(run, "--period", o.settle.period, "a value");
  line.Flag(run, "--replace", o.settle.replace);
  line.Flag(run, "--next", o.settle.next);
  line.Each(
      run, "--final-installment",
      [&o](const std::string& text) {
        if (const auto problem = ParseFinalInstallment(text, o.final_installment))
          throw UsageProblem{*problem};
      },
      "on or off");
  line.Flag(run, "--all-warnings", o.all_warnings);
  line.Each(
      run, "--currency-decimals",
      [&o](const std::string& text) {
        if (const auto problem = ParseCurrencyDecimals(text, o.decimals)) throw UsageProblem{*problem};
      },
      "a number of places");
  line.Flag(run, "--spreadsheet-safe", o.spreadsheet_safe);
  line.Each(
      run, "--stream-limit",
      [&o](const std::string& text) {
        if (const auto problem = ParseStreamLimit(text, o.stream_limit)) throw UsageProblem{*problem};
      },
      "a size");
  line.Operands(run, p->operands);
}

}  // namespace dorva::cli
