// main.cc: the dorva command: `dorva run` plays the payroll run over a
// scenario file with the stand-in host, calling DORVA through the shared
// library once per loan, and writes the results, the trace and the loans
// as the module left them.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/run_request.h"
#include "cli/store_commands.h"
#include "platform/arguments.h"
#include "platform/file_identity.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/run_threads.h"
#include "report/run_report.h"
#include "run/balance_warnings.h"
#include "run/loans_out.h"
#include "run/next_period.h"
#include "run/payroll_run.h"
#include "run/results_csv.h"
#include "run/run_target.h"
#include "run/trace_output.h"
#include "scenario/scenario_loader.h"
#include "scenario/scenario_writer.h"

namespace dorva::cli {
namespace {

constexpr char kMainUsage[] =
    "Usage: dorva run SCENARIO.json [--output RESULTS.csv] [--trace TRACE.txt]\n"
    "                 [--loans-out AFTER.json] [--next-out NEXT.json [--every CADENCE]]\n"
    "                 [--report RUN.html] [--jobs N] [--timings]\n"
    "       dorva run STORE [--period YYYY-MM-DD [--replace] | --next]\n"
    "                 [options of run]\n"
    "       dorva import SCENARIO.json STORE\n"
    "       dorva export STORE [--period YYYY-MM-DD] SCENARIO.json\n"
    "       dorva migrate STORE\n"
    "       dorva schedule SCENARIO.json [options]\n"
    "       dorva --help | --version\n"
    "\n"
    "Commands:\n"
    "  run       settle every loan of a payroll scenario, or one period of a\n"
    "            store, with the loan-deduction module and write the rows it posts\n"
    "  import    add a scenario to a store as one of its periods\n"
    "  export    write a period of a store as a scenario file\n"
    "  migrate   bring a store of an older schema version to this one\n"
    "  schedule  settle the loans period after period until they are paid off\n"
    "            and show what each period deducts\n"
    "\n"
    "STORE is a postgresql:// URI or the path of a SQLite database; a path\n"
    "ending in .json is a scenario file.\n"
    "\n"
    "Run 'dorva COMMAND --help' for the options of a command.\n";

constexpr char kRunUsage[] =
    "Usage: dorva run SCENARIO.json [--output RESULTS.csv] [--trace TRACE.txt]\n"
    "                 [--loans-out AFTER.json] [--next-out NEXT.json [--every CADENCE]]\n"
    "                 [--report RUN.html] [--jobs N] [--timings]\n"
    "                 [--final-installment on|off] [--all-warnings]\n"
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
    "  --output FILE      the results CSV (default: standard output)\n"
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
    "  --jobs N           read and check the scenario on N threads, and settle\n"
    "                     its loans on N threads while one more writes the\n"
    "                     outputs (default: the number of cores); every output\n"
    "                     and every message is the same for every N\n"
    "  --final-installment on|off\n"
    "                     on: a call whose capital part goes beyond the loan's\n"
    "                     balance is made again with the installment lowered to\n"
    "                     pay the loan off exactly (docs/schedule.md); off (the\n"
    "                     default): the payroll's installment stands\n"
    "  --all-warnings     name every loan warned about, not only the first few\n"
    "  --timings          print to standard error the wall time of reading and\n"
    "                     checking the scenario, of the calls, and of writing the\n"
    "                     outputs\n"
    "  --period DAY       (a store) the period that starts on DAY, YYYY-MM-DD\n"
    "  --replace          (a store) settle again a period already settled: its\n"
    "                     earlier run is undone and replaced\n"
    "  --next             (a store) make and settle the period after the last\n"
    "                     settled one, of the same length, from its loans as the\n"
    "                     payroll leaves them between two periods\n"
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
    "version, a period that does not exist or is settled already; 130 or 143\n"
    "interrupted. A run that does not complete leaves the store as it was.\n";

int UsageError(const std::string& what) { return cli::UsageError("run", what); }

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

int Run(const RunRequest& o) {
  using Clock = std::chrono::steady_clock;
  platform::InstallInterruptCleanup();

  const Clock::time_point t_start = Clock::now();
  scenario::Scenario scenario;
  std::string error;
  scenario::LoadOptions load;
  load.jobs = o.jobs;
  std::unique_ptr<StoreRun> from_store;
  if (run::IsStoreTarget(o.target)) {
    int status = 0;
    from_store = StoreRun::Begin(o.target, o.settle, o.jobs, scenario, status);
    if (!from_store) return status;
  } else if (!scenario::LoadScenarioFile(o.target, load, scenario, error)) {
    std::fprintf(stderr, "dorva: %s\n", error.c_str());
    return kExitUsage;
  }
  // The scenario as messages and the report name it: a store's URI without
  // its password.
  const std::string shown = from_store ? from_store->name() : o.target;
  const Clock::time_point t_loaded = Clock::now();
  // The next period must exist before anything is written.
  const std::optional<run::Period> period = run::ScenarioPeriod(scenario);
  const run::Cadence every = o.every ? *o.every : period ? run::CadenceOf(*period) : run::Cadence::kMonth;
  if (o.next_out && (!period || !run::FollowingPeriod(period->last, every))) {
    std::fprintf(stderr, "dorva: %s: %s\n", shown.c_str(),
                 period ? "the period after the scenario's would begin after 9999-12-31"
                        : "--next-out needs the scenario's period, its first and last day");
    return kExitUsage;
  }

  auto fail_write = [](const std::string& what) {
    std::fprintf(stderr, "dorva: %s\n", what.c_str());
    return kExitWriteFailed;
  };

  platform::OutputFile results;
  if (!results.Open(o.output, error)) return fail_write(error);
  platform::OutputFile trace_file;
  if (o.trace && !trace_file.Open(*o.trace, error)) return fail_write(error);
  platform::OutputFile loans_out;
  if (o.loans_out && !loans_out.Open(*o.loans_out, error)) return fail_write(error);
  platform::OutputFile next_out;
  if (o.next_out && !next_out.Open(*o.next_out, error)) return fail_write(error);
  platform::OutputFile report_file;
  if (o.report && !report_file.Open(*o.report, error)) return fail_write(error);

  scenario::RunObservers observers;
  run::ResultsCsv csv(results);
  observers.Add(csv);
  run::TraceOutput trace(trace_file);
  if (o.trace) observers.Add(trace);
  report::RunReport report(scenario, shown);
  if (o.report) observers.Add(report);
  if (from_store) observers.Add(from_store->recorder());
  // A store's loans may come in batches, never all in memory: the
  // loans-out file is written as they pass.
  run::LoanSource* streamed = from_store ? from_store->loans() : nullptr;
  const std::size_t loans = streamed != nullptr ? streamed->size() : scenario.loans.size();
  std::optional<run::LoansOut> loans_text;
  if (o.loans_out) observers.Add(loans_text.emplace(scenario, loans_out));
  std::optional<run::NextPeriodLoans> next_loans;
  if (o.next_out) observers.Add(next_loans.emplace(*period));
  run::BalanceWarnings balance_warnings(stderr, o.all_warnings);
  observers.Add(balance_warnings);
  run::RunSettings settings;
  settings.final_installment = o.final_installment;
  settings.jobs = o.jobs;
  settings.csv_on_workers = true;  // the results CSV is always written
  settings.loans_text_on_workers = o.loans_out.has_value();
  // The trace file and the store keep every trace line; the report, the
  // lines of the first traced loans it lays out.
  settings.keep_trace = o.trace.has_value() || o.report.has_value() || from_store != nullptr;
  if (!o.trace && from_store == nullptr) settings.traced_calls_kept = report::RunReportLimits{}.traced_loans;
  run::RunFigures figures;
  const bool settled = streamed != nullptr
                           ? run::RunPayroll(scenario, *streamed, settings, observers, figures, error)
                           : run::RunPayroll(scenario, settings, observers, figures, error);
  if (!settled) {
    if (from_store) return from_store->RunFailed(error);
    std::fprintf(stderr, "dorva: %s\n", error.c_str());
    return kExitWriteFailed;
  }
  if (next_loans && !next_loans->ok()) {
    std::fprintf(stderr, "dorva: %s\n", next_loans->error().c_str());
    return kExitWriteFailed;
  }
  const Clock::time_point t_called = Clock::now();

  if (o.trace && !trace_file.Finish(error)) return fail_write(error);
  if (!results.Finish(error)) return fail_write(error);
  if (o.loans_out) {
    loans_text->Finish();
    if (!loans_out.Finish(error)) return fail_write(error);
  }
  if (o.next_out) {
    scenario::Scenario next;
    if (!run::MakeNextScenario(scenario, every, std::move(next_loans->loans()), next, error))
      return fail_write(error);
    scenario::WriteScenario(next, [&next_out](std::string_view piece) {
      next_out.Write(piece);
      return next_out.ok();
    });
    if (!next_out.Finish(error)) return fail_write(error);
  }
  const Clock::time_point t_report = Clock::now();
  if (o.report) {
    report_file.Write(report.Page());
    if (!report_file.Finish(error)) return fail_write(error);
  }
  const double report_seconds = Seconds(Clock::now() - t_report);
  // The store keeps the run only once every output is complete beside its
  // target; the outputs are put in place only once the store has kept it.
  if (from_store) {
    if (const int status = from_store->Commit(loans); status != kExitDone) return status;
  }
  std::vector<platform::OutputFile*> outputs = {&results};
  if (o.trace) outputs.push_back(&trace_file);
  if (o.loans_out) outputs.push_back(&loans_out);
  if (o.next_out) outputs.push_back(&next_out);
  if (o.report) outputs.push_back(&report_file);
  // The store is the record of the run: once it has committed, an output
  // that cannot be put in place leaves the run kept, and the message says
  // so and how to write the outputs again.
  if (!platform::OutputFile::PublishAll(outputs, error))
    return from_store ? from_store->OutputsNotPlaced(error) : fail_write(error);
  const Clock::time_point t_written = Clock::now();
  balance_warnings.Finish();

  if (o.timings) {
    const double results_s = figures.observer_seconds;
    std::fprintf(stderr,
                 "dorva: read and check  %8.3f s  (%zu loans)\n"
                 "dorva: calls           %8.3f s  (%zu calls, %zu rows)\n"
                 "dorva: write outputs   %8.3f s  (results %.3f s during the calls, files %.3f s after)\n"
                 "dorva: total           %8.3f s\n",
                 Seconds(t_loaded - t_start), loans, figures.call_seconds, figures.calls, figures.rows,
                 results_s + Seconds(t_written - t_called), results_s, Seconds(t_written - t_called),
                 Seconds(t_written - t_start));
    if (o.report)
      std::fprintf(stderr, "dorva: report page     %8.3f s  (of the files after)\n", report_seconds);
  }
  return kExitDone;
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

}  // namespace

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
  line.Operands(run, p->operands);
}

}  // namespace dorva::cli

int main(int argc, char** argv) {
  using namespace dorva::cli;
  CommandLine line(kMainUsage);
  AddRunCommand(line);
  AddImportCommand(line);
  AddExportCommand(line);
  AddMigrateCommand(line);
  AddScheduleCommand(line);
  std::vector<std::string> arguments = dorva::platform::Arguments(argc, argv);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return line.Run(arguments);
}
