// check_command.cc: `dorva check`: the plausibility findings of a scenario
// file or of a store's period, one line each (or JSON), with the exit
// status that tells whether there are any.
#include "cli/check_command.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/store_commands.h"
#include "platform/file_identity.h"
#include "platform/input_file.h"
#include "platform/run_threads.h"
#include "run/run_target.h"
#include "run/scenario_check.h"
#include "scenario/finding_places.h"
#include "scenario/json_string.h"
#include "scenario/plausibility.h"
#include "scenario/scenario_loader.h"

namespace dorva::cli {
namespace {

// Holds the options as typed. Only stream_limit is converted while the line is parsed; Check reads
// the others, where an empty optional means that the option was not given.
struct CheckOptions {
  std::vector<std::string> operands;
  std::optional<std::string> period;
  std::optional<std::string> format;
  std::optional<std::string> jobs;
  std::uint64_t stream_limit = scenario::LoadOptions::kDefaultStreamLimit;
};

// Builds the JSON text by hand, with each name and text passed through AppendJsonString so that
// quotes and the like cannot break it. The numbers are written as they are.
std::string Json(const std::string& source, const scenario::Findings& f) {
  std::string out = "{\"source\": ";
  scenario::AppendJsonString(out, source);
  out += ",\n \"counts\": {";
  bool first = true;
  for (std::size_t k = 0; k < scenario::kFindingKinds; ++k) {
    // Kinds without a finding are left out, so a scenario with none gives an empty "counts"
    // object.
    if (f.counts[k] == 0) continue;
    out += first ? "" : ", ";
    first = false;
    scenario::AppendJsonString(out, scenario::FindingName(static_cast<scenario::FindingKind>(k)));
    out += ": " + std::to_string(f.counts[k]);
  }
  out += "},\n \"findings\": [";
  for (std::size_t i = 0; i < f.list.size(); ++i) {
    const scenario::Finding& x = f.list[i];
    out += i == 0 ? "\n  {\"kind\": " : ",\n  {\"kind\": ";
    scenario::AppendJsonString(out, scenario::FindingName(x.kind));
    out += ", \"path\": ";
    scenario::AppendJsonString(out, scenario::FindingPath(x));
    out += ", \"field\": ";
    scenario::AppendJsonString(out, x.field);
    // A finding tied to no loan carries kNoLoan and gets none of the three loan keys.
    if (x.loan != scenario::kNoLoan) {
      out += ", \"loan_index\": " + std::to_string(x.loan) + ", \"employee\": ";
      scenario::AppendJsonString(out, x.employee);
      out += ", \"loan\": ";
      scenario::AppendJsonString(out, x.loan_number);
    }
    if (x.line != 0)
      out += ", \"line\": " + std::to_string(x.line) + ", \"column\": " + std::to_string(x.column);
    out += ", \"what\": ";
    scenario::AppendJsonString(out, x.what);
    out += "}";
  }
  return out + (f.list.empty() ? "]}\n" : "\n ]}\n");
}

// Refuses wrong options before it reads anything, then loads the scenario, checks it, finds the
// places of the findings and prints them. Returns 0 without findings, 3 with some, 2 for a usage
// or load error and 1 when the check or the output fails.
int Check(const CheckOptions& o) {
  if (o.operands.size() != 1) return UsageError("check", "check takes one scenario file or store");
  const std::string& target = o.operands[0];
  const bool json = o.format && *o.format == "json";
  if (o.format && !json && *o.format != "text")
    return UsageError("check", "--format is text or json, not '" + *o.format + "'");
  // ParseJobs refuses 0, so a 0 that reaches RunThreads means that --jobs was not given.
  unsigned jobs = 0;
  if (o.jobs) {
    if (const auto problem = ParseJobs(*o.jobs, jobs)) return UsageError("check", *problem);
  }
  jobs = platform::RunThreads(jobs);
  const bool store = run::IsStoreTarget(target);
  if (o.period && !store)
    return UsageError("check", "--period needs a store, not the scenario file " + target);

  scenario::Scenario s;
  // The name shown in the output: the operand itself, unless ReadStorePeriod, which gets its
  // address, puts another in its place.
  std::string source = target;
  if (store) {
    int status = 0;
    // A store whose periods are all settled is checked in its last one.
    if (!ReadStorePeriod(target, o.period, "check", s, status, &source, true)) return status;
  } else {
    std::string error;
    scenario::LoadOptions load;
    load.jobs = jobs;
    load.stream_limit_bytes = o.stream_limit;
    if (!scenario::LoadScenarioFile(target, load, s, error)) {
      PrintError(error);
      return kExitUsage;
    }
  }
  scenario::Findings findings;
  std::string error;
  if (!run::CheckScenario(s, jobs, scenario::PlausibilityCheck::Keep::kAll, findings, error)) {
    PrintMessage("dorva: %s\n", error.c_str());
    return kExitWriteFailed;
  }
  // Drops the scenario before the file is read a second time for the places. From here on only the
  // findings may be used.
  s = scenario::Scenario{};
  if (!store && !findings.list.empty()) {
    // A file read through once (a pipe, standard input) cannot be read
    // again, nor opened again without a writer: its findings go without
    // their lines.
    if (!platform::NamesStandardInput(target) && platform::KindOf(target) == platform::FileKind::kRegular &&
        !scenario::PlaceFindingsInFile(target, findings.list, error)) {
      PrintMessage("dorva: %s: %s\n", target.c_str(), error.c_str());
      return kExitWriteFailed;
    }
  }
  // JSON is printed even without findings and under --quiet, so a reader of standard output gets a
  // complete object whenever the check itself succeeds.
  if (json) {
    const std::string text = Json(source, findings);
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {
    // The findings go to standard output, but the note that there are none goes to standard error,
    // so the output stays empty in that case.
    for (const scenario::Finding& f : findings.list) std::printf("%s\n", FindingMessage(source, f).c_str());
    if (findings.list.empty() && !Quiet())
      PrintMessage("dorva: %s: no plausibility finding\n", source.c_str());
  }
  // Standard output is buffered, so a full disk may show only at the flush; ferror catches a write
  // that failed earlier. A failed write returns 1 even when there are findings, since the list may
  // be cut short.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    PrintMessage("dorva: cannot write the findings to standard output\n");
    return kExitWriteFailed;
  }
  return findings.list.empty() ? kExitDone : kExitFindings;
}

}  // namespace

int Plausible(const std::string& source, const scenario::Findings& findings, bool strict, const char* done) {
  const std::string summary = findings.Summary();
  // An empty summary means no finding. --quiet silences the summary only without --strict: a
  // refusal is an error and must still be explained.
  if (summary.empty() || (Quiet() && !strict)) return kExitDone;
  PrintMessage("dorva: %s: %s\n", source.c_str(), summary.c_str());
  if (!strict) return kExitDone;
  PrintMessage("dorva: %s: nothing %s: --strict refuses while plausibility findings stand\n", source.c_str(),
               done);
  return kExitUsage;
}

void AddCheckCommand(CommandLine& line) {
  // The options are bound by reference and filled after this function has returned. The command's
  // function holds a copy of the shared pointer, which keeps them alive until Check reads them.
  auto o = std::make_shared<CheckOptions>();
  CLI::App& check = line.Add("check", [o] { return Check(*o); });
  line.Value(check, "--period", o->period, "a value");
  line.Value(check, "--format", o->format, "a value");
  line.Value(check, "--jobs", o->jobs, "a number of threads");
  line.StreamLimit(check, o->stream_limit);
  line.Operands(check, o->operands);
}

}  // namespace dorva::cli
