// schedule_command.cc: `dorva schedule`: its options, its checks, and the
// schedule written as a table, CSV or JSON, with the report and the
// scenario of every period when asked.
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/run_request.h"
#include "cli/store_commands.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/run_threads.h"
#include "report/schedule_report.h"
#include "run/run_target.h"
#include "run/warning_summary.h"
#include "scenario/json_values.h"
#include "scenario/scenario_loader.h"
#include "scenario/scenario_writer.h"
#include "schedule/schedule.h"
#include "schedule/schedule_outputs.h"

namespace dorva::cli {
namespace {

// Inside this namespace the one-argument name hides the outer one, so the call has to be qualified
// to reach the shared function, which also takes the command's name.
int UsageError(const std::string& what) { return cli::UsageError("schedule", what); }

// Shown only when --scenarios is given: those files are put in place period by period, so an
// interrupt cannot claim that nothing was written.
constexpr char kInterruptedSchedule[] =
    "dorva: interrupted: no schedule was written; the scenarios of the periods settled so far are kept\n";

struct ScheduleOptions {
  std::string scenario;
  std::string output = "-";
  std::optional<std::string> scenarios_dir;
  std::optional<std::string> period;  // of a store
  unsigned jobs = 0;                  // 0: the number of cores
  std::optional<std::string> report;
  bool all_warnings = false;
  int decimals = 2;  // --currency-decimals: the places amounts are shown with
  std::uint64_t stream_limit = scenario::LoadOptions::kDefaultStreamLimit;
  bool spreadsheet_safe = false;  // the CSV in the spreadsheet form
  schedule::ScheduleRequest request;
};

// FILE.json, in any case.
bool NamesJson(const std::string& s) {
  // Compares the last five characters. For "Plan.JSON", nine long, the loop starts at index 4 and
  // matches. A bare ".json" matches too, and a shorter name is turned away first, so the index
  // cannot wrap below zero.
  constexpr std::string_view kJson = ".json";
  if (s.size() < kJson.size()) return false;
  for (std::size_t i = 0; i < kJson.size(); ++i) {
    // std::tolower is undefined for a negative char, which a byte of a UTF-8 name can be, hence
    // the cast.
    if (std::tolower(static_cast<unsigned char>(s[s.size() - kJson.size() + i])) != kJson[i]) return false;
  }
  return true;
}

// The warnings on standard error, summed up per kind once the schedule is
// made (run/warning_summary.h).
class Warnings : public schedule::ScheduleObserver {
 public:
  // The position of each phrase in this list is the kind number that Loan hands to AddMade, 0 to
  // 4. A kind that is added or moved here must be changed there as well. The request is kept by
  // reference and must outlive this object.
  Warnings(const schedule::ScheduleRequest& request, bool all)
      : request_(request),
        summary_(
            stderr, all,
            {"never paid off", "not paid off within " + std::to_string(schedule::kMaxPeriods) + " periods",
             "with a period whose balance does not fall", "already paid off before the first period",
             "with a deduction beyond the balance"}) {}
  void Loan(const schedule::LoanSchedule& s) override {
    // Holds the loan and this object by reference, so the callable is good only while both live.
    const auto text = [&] { return schedule::WarningText(s, request_); };
    switch (s.warning) {
      case schedule::Warning::kNone:
        break;
      case schedule::Warning::kNeverPaidOff:
        summary_.AddMade(0, text);
        break;
      case schedule::Warning::kNotPaidOff:
        summary_.AddMade(1, text);
        break;
      case schedule::Warning::kBalanceDoesNotFall:
        summary_.AddMade(2, text);
        break;
      case schedule::Warning::kAlreadyPaidOff:
        summary_.AddMade(3, text);
        break;
    }
    // Stands outside the switch because it does not exclude the other kinds: a loan that is never
    // paid off and also has a deduction beyond its balance is counted under 0 and under 4.
    if (s.beyond_balance > 0) summary_.AddMade(4, [&] { return schedule::BeyondBalanceText(s); });
  }
  void Finish() { summary_.Finish(); }

 private:
  const schedule::ScheduleRequest& request_;
  run::WarningSummary summary_;
};

// Passes each loan to two observers, the first one first. It owns neither, so both must outlive
// it. Being an observer itself it can be nested, which is how three receivers are chained in
// Schedule.
class Both : public schedule::ScheduleObserver {
 public:
  Both(schedule::ScheduleObserver& a, schedule::ScheduleObserver& b) : a_(a), b_(b) {}
  void Loan(const schedule::LoanSchedule& s) override {
    a_.Loan(s);
    b_.Loan(s);
  }
  // One failed receiver is enough to make the pair, and any pair built on it, report failure.
  bool ok() const override { return a_.ok() && b_.ok(); }

 private:
  schedule::ScheduleObserver& a_;
  schedule::ScheduleObserver& b_;
};

// Expects options that ScheduleCommand has already checked. It loads the scenario, checks the
// request against it, opens the outputs, settles the periods while the observers write, and only
// then closes the files and puts them in place.
int Schedule(const ScheduleOptions& o) {
  // The scenarios of the periods settled stay in --scenarios DIR.
  platform::InstallInterruptCleanup(o.scenarios_dir ? kInterruptedSchedule : kInterrupted);
  scenario::Scenario s;
  std::string error;
  scenario::LoadOptions load;
  load.jobs = platform::RunThreads(o.jobs);
  load.stream_limit_bytes = o.stream_limit;
  if (run::IsStoreTarget(o.scenario)) {
    // A failed read has already reported its cause and set the status, so nothing more is printed
    // here. With no period named, the first one in the store that has no run is read.
    if (int status = 0; !ReadStorePeriod(o.scenario, o.period, "schedule", s, status)) return status;
  } else if (!scenario::LoadScenarioFile(o.scenario, load, s, error)) {
    PrintError(error);
    return kExitUsage;
  }
  // Comes before the directory and the output files are made, so a request that does not fit the
  // scenario leaves nothing behind.
  if (const auto problem = schedule::CheckRequest(s, o.request)) {
    PrintMessage("dorva: %s: %s\n", o.scenario.c_str(), problem->c_str());
    return kExitUsage;
  }

  // Returns the exit status as well as printing, so that each failure below can be one return
  // statement.
  auto fail_write = [](const std::string& what) {
    PrintMessage("dorva: %s\n", what.c_str());
    return kExitWriteFailed;
  };
  if (o.scenarios_dir) {
    std::error_code ec;
    // Built from char8_t so that the name is read as UTF-8; a plain char string would be taken in
    // the platform's own narrow encoding.
    const std::filesystem::path dir(std::u8string(o.scenarios_dir->begin(), o.scenarios_dir->end()));
    // Makes only the last part of the path, so a missing parent is an error. A directory that is
    // already there is not one: `ec` stays clear and its files are added to.
    std::filesystem::create_directory(dir, ec);
    // An existing file that is no directory answers "File exists".
    if (ec == std::errc::file_exists && !std::filesystem::is_directory(dir))
      return fail_write("--scenarios " + *o.scenarios_dir + ": not a directory");
    if (ec) return fail_write("--scenarios " + *o.scenarios_dir + ": " + ec.message());
  }
  // Both outputs are opened before any period is settled, so a path that cannot be opened is
  // reported before the long work starts.
  platform::OutputFile out;
  if (!out.Open(o.output, error)) return fail_write(error);
  platform::OutputFile report_file;
  if (o.report && !report_file.Open(*o.report, error)) return fail_write(error);

  // The form follows from the output's name and kind: "plan.json" gives JSON, "-" on a terminal
  // the table, and all else, such as "plan.txt" or a pipe, the CSV. Standard output is never JSON,
  // since "-" does not end in ".json".
  const bool json = NamesJson(o.output);
  // --spreadsheet-safe asks for the CSV, on a terminal too.
  const bool table = o.output == "-" && !o.spreadsheet_safe && ::isatty(STDOUT_FILENO) == 1;
  std::unique_ptr<schedule::ScheduleObserver> form;
  schedule::ScheduleJson* json_form = nullptr;
  if (json) {
    // The plain pointer is kept beside the owning one because Finish is called on the JSON form at
    // the end, and `form` knows the object only as an observer.
    auto j = std::make_unique<schedule::ScheduleJson>(out);
    json_form = j.get();
    form = std::move(j);
  } else if (table) {
    form = std::make_unique<schedule::ScheduleTable>(out, o.decimals);
  } else {
    form = std::make_unique<schedule::ScheduleCsv>(
        out, o.spreadsheet_safe ? run::CsvForm::kSpreadsheet : run::CsvForm::kPlain);
  }
  // Each form's loan texts are made beside the settling, on every job.
  const schedule::ScheduleSettings settings{platform::RunThreads(o.jobs),
                                            dynamic_cast<const schedule::LoanFormat*>(form.get()), !Quiet()};
  Warnings warnings(o.request, o.all_warnings);
  // The chain is form, then warnings, then the report when one is asked for. The report object is
  // always built, but receives loans only through `with_report`. Everything the pairs refer to is
  // declared before them and so is destroyed after them.
  Both outputs(*form, warnings);
  report::ScheduleReport report(o.scenario, o.request, report::ScheduleReportLimits{}, o.decimals);
  Both with_report(outputs, report);
  schedule::ScheduleObserver& observer =
      o.report ? static_cast<schedule::ScheduleObserver&>(with_report) : outputs;

  schedule::ScenarioSink sink;
  if (o.scenarios_dir) {
    // Called with one period's scenario and its number. On failure it returns false and leaves the
    // cause in `why`.
    sink = [&o](std::size_t number, const scenario::Scenario& period, std::string& why) {
      char name[16];
      // Period 7 becomes "0007.json", so names sort in period order up to 9999; 12345 simply
      // becomes "12345.json". The buffer has room for ten digits, the extension and the closing
      // null.
      std::snprintf(name, sizeof name, "%04zu.json", number);
      platform::OutputFile file;
      if (!file.Open(*o.scenarios_dir + "/" + name, why)) return false;
      // The callback's result tells the writer whether the file still takes data. The writer's own
      // result is not looked at, as Finish below reports a failed write.
      scenario::WriteScenario(period, [&file](std::string_view piece) {
        file.Write(piece);
        return file.ok();
      });
      // Each file is put in place as soon as its period is written, not at the end, so the earlier
      // periods stay when a later one fails.
      return file.Finish(why) && file.Publish(why);
    };
  }
  schedule::ScheduleFigures figures;
  const schedule::Outcome outcome =
      schedule::RunSchedule(s, o.request, settings, observer, sink, figures, error);
  // An output that failed says why when it is closed.
  if (outcome == schedule::Outcome::kOutputFailed && !out.ok()) out.Finish(error);
  // Every outcome but kDone leaves here, before either the schedule or the report is put in place.
  if (outcome != schedule::Outcome::kDone) return fail_write(error);
  if (!Quiet()) warnings.Finish();
  // Closes the JSON text after the last loan, and must come before `out` is finished below. The
  // other two forms need no such step.
  if (json_form != nullptr) json_form->Finish();
  // The report is written and closed first but not yet put in place. A report that cannot be
  // written therefore stops the schedule from being placed too.
  if (o.report) {
    report_file.Write(report.Page());
    if (!report_file.Finish(error)) return fail_write(error);
  }
  if (!out.Finish(error) || !out.Publish(error)) return fail_write(error);
  // Placed last. If this step alone fails, the schedule is already in place and the exit status
  // still says that a write failed.
  if (o.report && !report_file.Publish(error)) return fail_write(error);
  return kExitDone;
}

// The values of the options read once the line is parsed.
struct ScheduleLine {
  // Options such as --employee, --loan and --explain go straight into these options while the line
  // is read. The texts below wait for ScheduleCommand, which turns them into values or refuses
  // them.
  ScheduleOptions options;
  std::vector<std::string> operands;
  std::optional<std::string> periods;
  std::optional<std::string> every;
  std::optional<std::string> from;
  std::vector<std::string> skip;
  std::optional<std::string> period;
  std::optional<std::string> jobs;
  std::optional<std::string> final_installment;
};

// Turns the texts into values and checks the options against each other, stopping at the first
// problem. Schedule is reached only when every check has passed.
int ScheduleCommand(ScheduleLine& line) {
  ScheduleOptions& o = line.options;
  schedule::ScheduleRequest& r = o.request;
  if (line.periods) {
    const std::string& text = *line.periods;
    int n = 0;
    const char* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, n);
    // The whole text must be used up: "12x" stops before the end, "+5" and an empty text do not
    // parse, and a number too large for int sets the error code.
    if (res.ec != std::errc() || res.ptr != end || text.empty())
      return UsageError("--periods needs a whole number, not '" + text + "'");
    // "0" and "-3" are whole numbers and get past the check above, so the range has a message of
    // its own.
    if (n < 1 || n > schedule::kMostPeriods) {
      return UsageError("--periods needs a count from 1 to " + std::to_string(schedule::kMostPeriods) +
                        ", not " + text);
    }
    r.periods = n;
  }
  if (line.every) {
    r.every = run::ParseCadence(*line.every);
    if (!r.every) return UsageError("--every is month or half-month, not '" + *line.every + "'");
  }
  if (line.from) {
    r.from = ParseDay(*line.from);
    if (!r.from) return UsageError("--from needs a real date YYYY-MM-DD, not '" + *line.from + "'");
  }
  if (o.spreadsheet_safe && NamesJson(o.output))
    return UsageError("--spreadsheet-safe is a form of the CSV, not of the JSON output " + o.output);
  for (const std::string& text : line.skip) {
    const auto day = ParseDay(text);
    if (!day) return UsageError("--skip needs a real date YYYY-MM-DD, not '" + text + "'");
    r.skip.push_back(*day);
  }
  if (line.period) {
    // Only checked here. The text itself is passed on, because the store is asked for a period by
    // its text.
    if (!ParseDay(*line.period))
      return UsageError("--period needs a real date YYYY-MM-DD, not '" + *line.period + "'");
    o.period = line.period;
  }
  if (line.jobs) {
    if (const auto problem = ParseJobs(*line.jobs, o.jobs)) return UsageError(*problem);
  }
  if (line.final_installment) {
    if (const auto problem = ParseFinalInstallment(*line.final_installment, r.final_installment))
      return UsageError(*problem);
  }
  const std::vector<std::string>& operands = line.operands;
  if (operands.empty()) return UsageError("schedule needs a scenario file");
  if (operands.size() > 1)
    return UsageError("schedule takes one scenario file, not " + std::to_string(operands.size()));
  o.scenario = operands[0];
  // Needs the operand, so it can only follow the operand checks above.
  if (o.period && !run::IsStoreTarget(o.scenario))
    return UsageError("--period names a period of a store, not of a scenario file");
  if (o.output.empty()) return UsageError("--output needs a file name");
  if (o.scenarios_dir && o.scenarios_dir->empty()) return UsageError("--scenarios needs a directory name");
  // Standard output overwrites nothing and is exempt. A store and a scenario file need separate
  // checks: this one covers a store's files, the next one compares two file names.
  if (o.output != "-" && run::NamesStoreFile(o.scenario, o.output))
    return UsageError("--output " + o.output + " would overwrite the store");
  if (o.output != "-" && SameFile(o.output, o.scenario))
    return UsageError("--output " + o.output + " would overwrite the scenario");
  if (!r.explain.empty() && !o.report)
    return UsageError("--explain lays out the loans' steps in the report: give --report");
  if (o.report) {
    // From here to the end of the block `r` is the report's name and hides the schedule request of
    // the same name above.
    const std::string& r = *o.report;
    if (r.empty()) return UsageError("--report needs a file name");
    if (r == "-") return UsageError("--report needs a file name, not standard output");
    if (run::NamesStoreFile(o.scenario, r)) return UsageError("--report " + r + " would overwrite the store");
    if (SameFile(r, o.scenario)) return UsageError("--report " + r + " would overwrite the scenario");
    // Two spellings of one file, such as "plan.csv" and "./plan.csv", are caught too; otherwise
    // the report, placed last, would replace the schedule.
    if (o.output != "-" && SameFile(r, o.output))
      return UsageError("--output and --report name the same file");
  }
  return Schedule(o);
}

}  // namespace

void AddScheduleCommand(CommandLine& line) {
  // The parsed values must outlive this function, since the line is read later. The command's
  // callback holds a share of them, which keeps the references `o` and `loans` taken below valid.
  auto p = std::make_shared<ScheduleLine>();
  ScheduleOptions& o = p->options;
  CLI::App& command = line.Add("schedule", [p] { return ScheduleCommand(*p); });
  // --loan takes the loan of the --employee before it: both are read
  // in the order given.
  std::vector<schedule::LoanChoice>& loans = o.request.loans;
  line.Each(command, "--employee", [&loans](const std::string& code) {
    loans.push_back({code, std::nullopt});
  });
  // "--employee A --loan 1 --loan 2 --employee B" gives A/1, A/2 and B with no loan number.
  line.Each(command, "--loan,--prestamo", [&loans](const std::string& number) {
    if (loans.empty()) throw UsageProblem{"--loan " + number + " needs an --employee before it"};
    // A second --loan for the same employee opens a new entry with the code repeated. The entry is
    // built in full before the vector grows, so reading back() in the same call is sound.
    if (loans.back().loan) loans.push_back({loans.back().employee, std::nullopt});
    loans.back().loan = number;
  });
  line.Value(command, "--periods", p->periods, "a value");
  line.Value(command, "--every", p->every, "a value");
  line.Value(command, "--from", p->from, "a value");
  line.Each(command, "--skip", [p](const std::string& day) { p->skip.push_back(day); });
  line.Value(command, "--output", o.output, "a value");
  line.Value(command, "--scenarios", o.scenarios_dir, "a value");
  line.Value(command, "--jobs", p->jobs, "a value");
  line.Value(command, "--period", p->period, "a value");
  line.Value(command, "--report", o.report, "a value");
  line.Value(command, "--final-installment", p->final_installment, "on or off");
  line.Flag(command, "--all-warnings", o.all_warnings);
  line.Each(
      command, "--explain",
      [&o](const std::string& text) {
        const std::size_t slash = text.find('/');
        if (text.empty() || slash == 0) throw UsageProblem{"--explain needs EMPLOYEE or EMPLOYEE/LOAN"};
        // "E1/7" gives employee "E1" and loan "7". "E1" and "E1/" both give an empty loan number,
        // and only the first slash divides, so "E1/7/2" asks for loan "7/2".
        o.request.explain.push_back(
            {text.substr(0, slash), slash == std::string::npos ? "" : text.substr(slash + 1)});
      },
      "EMPLOYEE or EMPLOYEE/LOAN");
  line.Flag(command, "--spreadsheet-safe", o.spreadsheet_safe);
  line.Checked(command, "--currency-decimals", o.decimals, ParseCurrencyDecimals, "a number of places");
  line.StreamLimit(command, o.stream_limit);
  line.Operands(command, p->operands);
}

}  // namespace dorva::cli
