/*
 * Settles the loans of a scenario or of a store's period for one period after another and writes
 * the resulting schedule. ScheduleCommand turns the command line into a ScheduleOptions and
 * refuses what can be judged without the input; Schedule then loads the input, opens the outputs
 * and runs the periods. Each loan's schedule goes to a chain of observers: the JSON, table or CSV
 * form, the warnings and, if asked for, the HTML report. The schedule and the report are put in
 * place only after a complete run, while the scenario of each period is placed as soon as it is
 * written.
 */
#include "cli/schedule_command.h"

#include <getopt.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/store_commands.h"
#include "platform/file_identity.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/run_threads.h"
#include "report/schedule_report.h"
#include "scenario/json_values.h"
#include "scenario/scenario_loader.h"
#include "scenario/scenario_writer.h"
#include "schedule/schedule.h"
#include "schedule/schedule_outputs.h"

namespace dorva::cli {
namespace {

// The same numbers as in the other commands, as kUsage describes them; they have to stay alike.
constexpr int kExitDone = 0;
constexpr int kExitWriteFailed = 1;
constexpr int kExitUsage = 2;

// The limit of 600 is written out in this text, while the check of --periods uses
// schedule::kMostPeriods, so a change of the constant must be carried over here.
constexpr char kUsage[] =
    "Usage: dorva schedule SCENARIO.json|STORE [--period DAY]\n"
    "                      [--employee CODE [--prestamo NUMBER]]...\n"
    "                      [--periods N] [--every month|half-month]\n"
    "                      [--from YYYY-MM-DD] [--skip YYYY-MM-DD]...\n"
    "                      [--output FILE.csv|FILE.json] [--scenarios DIR] [--jobs N]\n"
    "                      [--report SCHEDULE.html]\n"
    "\n"
    "Settles the loans of SCENARIO.json (or of a period of STORE, which is\n"
    "only read) with the loan-deduction module period\n"
    "after period, each next period made as the payroll does between two\n"
    "periods, and shows per loan and period whether the installment fell due,\n"
    "the interest, the capital part, the insurance premium and the balance\n"
    "before and after; per loan the totals and the period it is paid off in.\n"
    "\n"
    "Options:\n"
    "  --period DAY       (a store) the period that starts on DAY, YYYY-MM-DD\n"
    "                     (default: the earliest not yet settled)\n"
    "  --employee CODE    only the loans of this employee (repeatable)\n"
    "  --prestamo NUMBER  only this loan of the --employee before it\n"
    "  --periods N        settle N periods (default: until every loan is paid\n"
    "                     off, at most 600)\n"
    "  --every CADENCE    month (the 1st to the last day, 30 days paid) or\n"
    "                     half-month (the 1st to the 15th and the 16th to the\n"
    "                     last day, 15 days paid); default: half-month when\n"
    "                     the scenario's period lies in one half of a month\n"
    "  --from DATE        begin with the calendar period that starts on DATE\n"
    "                     (a 1st, or a 16th for half-month) instead of the\n"
    "                     scenario's period\n"
    "  --skip DATE        do not settle the period that starts on DATE (no\n"
    "                     deduction: nothing moves); repeatable\n"
    "  --output FILE      FILE.json as JSON, any other name as CSV (default:\n"
    "                     standard output, an aligned table on a terminal,\n"
    "                     CSV otherwise)\n"
    "  --scenarios DIR    write the scenario of every period settled, as\n"
    "                     DIR/0001.json for the first, for `dorva run`\n"
    "  --jobs N           read and check the scenario on N threads (default: the\n"
    "                     number of cores); the schedule is the same for every N\n"
    "  --report FILE      the schedule as one self-contained HTML page: the\n"
    "                     balance of each loan as a chart, the deduction per\n"
    "                     period, and every loan and period in a table\n"
    "  -h, --help         show this help\n"
    "\n"
    "A loan whose balance does not fall, or that is not paid off within 600\n"
    "periods, is named in a warning on standard error.\n"
    "\n"
    "Exit status: 0 the schedule was written; 1 an output could not be\n"
    "written; 2 a usage error or an invalid scenario; 130 or 143 interrupted.\n";

// Returns the status so that a caller can report and leave in one statement.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "dorva: %s\nTry 'dorva schedule --help'.\n", what.c_str());
  return kExitUsage;
}

struct ScheduleOptions {
  std::string scenario;
  std::string output = "-";
  std::optional<std::string> scenarios_dir;
  std::optional<std::string> period;  // of a store
  unsigned jobs = 0;                  // 0: the number of cores
  std::optional<std::string> report;
  // Warnings keeps a reference to this request, so the options must outlive the run.
  schedule::ScheduleRequest request;
};

// Gives nothing for text that is not a date, dropping ToDate's reason, since the callers word
// their own message. Empty text is refused here, whatever ToDate would make of it.
std::optional<run::Day> ParseDay(const char* text) {
  codec::PackedDate d;
  std::string why;
  if (*text == '\0' || !scenario::ToDate(text, d, why)) return std::nullopt;
  return run::Day{std::chrono::year{d.year} / std::chrono::month{d.month} / std::chrono::day{d.day}};
}

bool EndsWith(const std::string& s, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  // The length is tested first because s.size() - n is unsigned and would wrap for a short name
  // such as "-". The comparison is case-sensitive, so FILE.JSON does not count as JSON.
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The warnings, on standard error as each loan comes.
class Warnings : public schedule::ScheduleObserver {
 public:
  explicit Warnings(const schedule::ScheduleRequest& request) : request_(request) {}
  void Loan(const schedule::LoanSchedule& s) override {
    // WarningText returns an empty string for a loan that needs no warning.
    const std::string text = schedule::WarningText(s, request_);
    if (!text.empty()) std::fprintf(stderr, "dorva: warning: %s\n", text.c_str());
  }

 private:
  const schedule::ScheduleRequest& request_;
};

// Passes each loan to two observers. Since it is an observer itself it can be nested, which is how
// the form, the warnings and the report become one. It owns neither of them.
class Both : public schedule::ScheduleObserver {
 public:
  Both(schedule::ScheduleObserver& a, schedule::ScheduleObserver& b) : a_(a), b_(b) {}
  void Loan(const schedule::LoanSchedule& s) override {
    a_.Loan(s);
    b_.Loan(s);
  }
  // One failed observer is enough to make the whole chain report failure.
  bool ok() const override { return a_.ok() && b_.ok(); }

 private:
  schedule::ScheduleObserver& a_;
  schedule::ScheduleObserver& b_;
};

// Runs a schedule whose options have passed the checks of ScheduleCommand. Everything that needs
// the loaded scenario, such as CheckRequest, happens here, before any output is opened.
int Schedule(const ScheduleOptions& o) {
  platform::InstallInterruptCleanup();
  scenario::Scenario s;
  std::string error;
  scenario::LoadOptions load;
  load.jobs = platform::RunThreads(o.jobs);
  if (IsStoreTarget(o.scenario)) {
    // ReadStorePeriod leaves the exit status in `status` when it fails.
    if (int status = 0; !ReadStorePeriod(o.scenario, o.period, "schedule", s, status)) return status;
  } else if (!scenario::LoadScenarioFile(o.scenario, load, s, error)) {
    std::fprintf(stderr, "dorva: %s\n", error.c_str());
    return kExitUsage;
  }
  if (const auto problem = schedule::CheckRequest(s, o.request)) {
    std::fprintf(stderr, "dorva: %s: %s\n", o.scenario.c_str(), problem->c_str());
    return kExitUsage;
  }

  auto fail_write = [](const std::string& what) {
    std::fprintf(stderr, "dorva: %s\n", what.c_str());
    return kExitWriteFailed;
  };
  if (o.scenarios_dir) {
    std::error_code ec;
    // A directory that is already there is not an error, but a missing parent is, as only the last
    // part of the path is created. Going through u8string makes the name be read as UTF-8 whatever
    // the platform's narrow encoding.
    std::filesystem::create_directory(std::u8string(o.scenarios_dir->begin(), o.scenarios_dir->end()), ec);
    if (ec) return fail_write(*o.scenarios_dir + ": " + ec.message());
  }
  // Both files are opened before the first period is settled, so a path that cannot be written is
  // found early.
  platform::OutputFile out;
  if (!out.Open(o.output, error)) return fail_write(error);
  platform::OutputFile report_file;
  if (o.report && !report_file.Open(*o.report, error)) return fail_write(error);

  const bool json = EndsWith(o.output, ".json");
  // The aligned table is for a person at a terminal; when standard output goes to a pipe or a
  // file, the CSV form is chosen.
  const bool table = o.output == "-" && ::isatty(STDOUT_FILENO) == 1;
  std::unique_ptr<schedule::ScheduleObserver> form;
  // Finish is called on ScheduleJson itself, so a typed pointer is kept beside `form`, which owns
  // the object. It stays null for the other forms.
  schedule::ScheduleJson* json_form = nullptr;
  if (json) {
    auto j = std::make_unique<schedule::ScheduleJson>(out);
    json_form = j.get();
    form = std::move(j);
  } else if (table) {
    form = std::make_unique<schedule::ScheduleTable>(out);
  } else {
    form = std::make_unique<schedule::ScheduleCsv>(out);
  }
  Warnings warnings(o.request);
  // The form comes first and the warnings second, so a loan is handed to the output before its
  // warning is printed.
  Both outputs(*form, warnings);
  report::ScheduleReport report(o.scenario, o.request);
  Both with_report(outputs, report);
  // Without --report the report object exists but is not in the chain, so it collects nothing.
  schedule::ScheduleObserver& observer =
      o.report ? static_cast<schedule::ScheduleObserver&>(with_report) : outputs;

  schedule::ScenarioSink sink;
  if (o.scenarios_dir) {
    // Called with a period's number and scenario. Number 1 gives "0001.json" and 600 gives
    // "0600.json", so the names sort in period order.
    sink = [&o](std::size_t number, const scenario::Scenario& period, std::string& why) {
      char name[16];
      std::snprintf(name, sizeof name, "%04zu.json", number);
      platform::OutputFile file;
      if (!file.Open(*o.scenarios_dir + "/" + name, why)) return false;
      scenario::WriteScenario(period, [&file](std::string_view piece) {
        file.Write(piece);
        return file.ok();
      });
      // Each file is complete and in place before the next period's, so the scenarios already
      // written remain if a later step fails.
      return file.Finish(why) && file.Publish(why);
    };
  }
  schedule::ScheduleFigures figures;
  const schedule::Outcome outcome = schedule::RunSchedule(s, o.request, observer, sink, figures, error);
  // An output that failed says why when it is closed.
  if (outcome == schedule::Outcome::kOutputFailed && !out.ok()) out.Finish(error);
  // Every outcome but kDone ends with kExitWriteFailed, and neither the schedule nor the report is
  // put in place.
  if (outcome != schedule::Outcome::kDone) return fail_write(error);
  // Must come before out.Finish, as the JSON form has to end its text while the file is still
  // open.
  if (json_form != nullptr) json_form->Finish();
  if (o.report) {
    report_file.Write(report.Page());
    if (!report_file.Finish(error)) return fail_write(error);
  }
  // The report file has been finished by now, so a failure to write it leaves the schedule's
  // target untouched as well.
  if (!out.Finish(error) || !out.Publish(error)) return fail_write(error);
  if (o.report && !report_file.Publish(error)) return fail_write(error);
  return kExitDone;
}

}  // namespace

// Expects argv[0] to be the command word. Options are read first, then the rules that need the
// operand or several options together are checked, so the order on the command line matters only
// for --prestamo.
int ScheduleCommand(int argc, char** argv) {
  // Counting from 1 keeps these values apart from the characters 'h', ':' and '?' that getopt_long
  // also returns.
  enum {
    kEmployee = 1,
    kPrestamo,
    kPeriods,
    kEvery,
    kFrom,
    kSkip,
    kOutput,
    kScenarios,
    kJobs,
    kPeriod,
    kReport
  };
  // An exact name wins over a longer one that begins with it, so --period is not mistaken for
  // --periods.
  static const option kOptions[] = {{"employee", required_argument, nullptr, kEmployee},
                                    {"prestamo", required_argument, nullptr, kPrestamo},
                                    {"periods", required_argument, nullptr, kPeriods},
                                    {"every", required_argument, nullptr, kEvery},
                                    {"from", required_argument, nullptr, kFrom},
                                    {"skip", required_argument, nullptr, kSkip},
                                    {"output", required_argument, nullptr, kOutput},
                                    {"scenarios", required_argument, nullptr, kScenarios},
                                    {"jobs", required_argument, nullptr, kJobs},
                                    {"period", required_argument, nullptr, kPeriod},
                                    {"report", required_argument, nullptr, kReport},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  ScheduleOptions o;
  schedule::ScheduleRequest& r = o.request;
  opterr = 0;
  optind = 1;
  int c;
  while ((c = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1) {
    switch (c) {
      case kEmployee:
        // An entry without a loan number selects all loans of the employee, until a --prestamo
        // narrows it.
        r.loans.push_back({optarg, std::nullopt});
        break;
      case kPrestamo:
        if (r.loans.empty())
          return UsageError(std::string("--prestamo ") + optarg + " needs an --employee before it");
        // A second --prestamo for the same employee needs an entry of its own: --employee A
        // --prestamo 1 --prestamo 2 gives {A,1} and {A,2}, not {A,2} alone.
        if (r.loans.back().loan) r.loans.push_back({r.loans.back().employee, std::nullopt});
        r.loans.back().loan = optarg;
        break;
      case kPeriods: {
        int n = 0;
        const char* end = optarg + std::strlen(optarg);
        const auto res = std::from_chars(optarg, end, n);
        // "12a" is refused here because parsing stops before the end. "-5" and "0" are whole
        // numbers and pass, to be refused by the range check with a different message.
        if (res.ec != std::errc() || res.ptr != end || *optarg == '\0')
          return UsageError(std::string("--periods needs a whole number, not '") + optarg + "'");
        if (n < 1 || n > schedule::kMostPeriods) {
          return UsageError("--periods needs a count from 1 to " + std::to_string(schedule::kMostPeriods) +
                            ", not " + optarg);
        }
        r.periods = n;
        break;
      }
      case kEvery:
        r.every = run::ParseCadence(optarg);
        if (!r.every) return UsageError(std::string("--every is month or half-month, not '") + optarg + "'");
        break;
      case kFrom:
        r.from = ParseDay(optarg);
        if (!r.from)
          return UsageError(std::string("--from needs a real date YYYY-MM-DD, not '") + optarg + "'");
        break;
      case kSkip: {
        const auto day = ParseDay(optarg);
        if (!day) return UsageError(std::string("--skip needs a real date YYYY-MM-DD, not '") + optarg + "'");
        // Each --skip adds a day; whether the days fit the schedule is not judged here, as the
        // scenario has not been loaded yet.
        r.skip.push_back(*day);
        break;
      }
      case kOutput:
        o.output = optarg;
        break;
      case kScenarios:
        o.scenarios_dir = optarg;
        break;
      case kPeriod:
        // The date is parsed only to check it; the text itself is kept, since that is what
        // ReadStorePeriod takes.
        if (!ParseDay(optarg))
          return UsageError(std::string("--period needs a real date YYYY-MM-DD, not '") + optarg + "'");
        o.period = optarg;
        break;
      case kJobs: {
        const char* end = optarg + std::strlen(optarg);
        unsigned jobs = 0;
        const auto res = std::from_chars(optarg, end, jobs);
        // 0 is refused because an absent --jobs is stored as 0. The end pointer must be reached,
        // so "4x" is refused too.
        if (*optarg == '\0' || res.ec != std::errc() || res.ptr != end || jobs == 0 || jobs > 1024) {
          return UsageError(std::string("--jobs needs a number of threads from 1 to 1024, not '") + optarg +
                            "'");
        }
        o.jobs = jobs;
        break;
      }
      case kReport:
        o.report = optarg;
        break;
      case 'h':
        std::fputs(kUsage, stdout);
        return kExitDone;
      case ':':
        // The option without its value is the last word, so argv[optind - 1] names it.
        return UsageError(std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        return UsageError(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  std::vector<std::string> operands(argv + optind, argv + argc);
  if (operands.empty()) return UsageError("schedule needs a scenario file");
  if (operands.size() > 1)
    return UsageError("schedule takes one scenario file, not " + std::to_string(operands.size()));
  o.scenario = operands[0];
  // Tested after the loop because only the operand tells a store from a scenario file.
  if (o.period && !IsStoreTarget(o.scenario))
    return UsageError("--period names a period of a store, not of a scenario file");
  if (o.output.empty()) return UsageError("--output needs a file name");
  if (o.scenarios_dir && o.scenarios_dir->empty()) return UsageError("--scenarios needs a directory name");
  // Both the name and the file behind it are compared, so another path to the scenario is caught
  // as well. "-" is left out because it names no file.
  if (o.output != "-" && (o.output == o.scenario || platform::SameRegularFile(o.output, o.scenario)))
    return UsageError("--output " + o.output + " would overwrite the scenario");
  if (o.report) {
    const std::string& r = *o.report;
    if (r.empty()) return UsageError("--report needs a file name");
    // The report has no default and may not share standard output, where the schedule goes unless
    // --output names a file.
    if (r == "-") return UsageError("--report needs a file name, not standard output");
    if (r == o.scenario || platform::SameRegularFile(r, o.scenario))
      return UsageError("--report " + r + " would overwrite the scenario");
    // With --output at "-" there is no second file to clash with, so the comparison is skipped.
    if (o.output != "-" && (r == o.output || platform::SameRegularFile(r, o.output)))
      return UsageError("--output and --report name the same file");
  }
  return Schedule(o);
}

}  // namespace dorva::cli
