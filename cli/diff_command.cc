// diff_command.cc: `dorva diff`: two runs compared loan by loan (what
// changed, and why: explain/run_diff.h), from two results CSVs or from two
// scenarios settled here, as a table on a terminal, CSV or JSON.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/diff_store.h"
#include "explain/run_diff.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "platform/run_threads.h"
#include "run/payroll_run.h"
#include "run/run_target.h"
#include "scenario/scenario_loader.h"

namespace dorva::cli {
namespace {

// Filled while the command line is parsed and read by Diff afterwards. The defaults give a table,
// since "-" ends in neither .json nor .csv.
struct DiffOptions {
  std::vector<std::string> operands;
  std::optional<std::string> period;  // of a store
  std::string output = "-";
  bool all = false;
  // Reaches only the settling of scenarios; results CSVs and store periods are compared without
  // it.
  bool final_installment = false;
  // Goes to Compare as well as to the table, so it bears on the comparison and not just on the
  // layout.
  int decimals = 2;
};

// The length test comes first because the subtraction would wrap round on a shorter string. Case
// counts: "may.csv" ends in ".csv", "MAY.CSV" does not.
bool EndsWith(const std::string& s, const char* suffix) {
  const std::string_view end(suffix);
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Appends to text in pieces of up to 64 KiB, so the caller passes an empty string; after a failure
// text may hold the part already read.
bool ReadWhole(const std::string& path, std::string& text, std::string& error) {
  platform::InputFile in;
  if (!in.Open(path, error)) return false;
  char buf[1 << 16];
  for (std::size_t at = 0;;) {
    const std::ptrdiff_t n = in.ReadAt(at, buf, sizeof buf);
    if (n < 0) {
      error = in.error();
      return false;
    }
    if (n == 0) return true;
    text.append(buf, static_cast<std::size_t>(n));
    // A read may return less than the buffer holds, so the next one starts after the bytes
    // received.
    at += static_cast<std::size_t>(n);
  }
}

// Each loan as its call left it.
class Collect : public run::RunObserver {
 public:
  // The list is the caller's and must outlive this observer; loans join it in the order Settled is
  // called.
  Collect(const scenario::Scenario& setting, std::vector<explain::LoanSide>& loans)
      : reader_(setting), loans_(loans) {}
  void Settled(const run::LoanOutcome& o) override { loans_.push_back(reader_.Read(o)); }

 private:
  explain::LoanReader reader_;
  std::vector<explain::LoanSide>& loans_;
};

int Write(const DiffOptions& o, const explain::RunDiff& diff);

// Prints its own message on failure, so Diff just returns the status. The CSV branch replaces the
// list, while the scenario branch appends to it through Collect.
bool Loans(const std::string& path, bool csv, const DiffOptions& o, std::vector<explain::LoanSide>& loans) {
  std::string error;
  if (csv) {
    std::string text;
    std::vector<run::ResultsCsvRow> rows;
    if (!ReadWhole(path, text, error) || !run::ReadResultsCsv(text, rows, error)) {
      PrintMessage("dorva: %s: %s\n", path.c_str(), error.c_str());
      return false;
    }
    loans = explain::LoansOfCsv(rows);
    return true;
  }
  scenario::Scenario s;
  scenario::LoadOptions load;
  load.jobs = platform::RunThreads(0);
  if (!scenario::LoadScenarioFile(path, load, s, error)) {
    PrintError(error);
    return false;
  }
  run::RunSettings settings;
  settings.jobs = 1;
  settings.progress = false;
  settings.final_installment = o.final_installment;
  run::RunFigures figures;
  Collect collect(s, loans);
  if (!run::RunPayroll(s, settings, collect, figures, error)) {
    PrintMessage("dorva: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// One operand naming a store takes the store path. Otherwise there must be two files of one kind,
// and the refusals come before either is read.
int Diff(const DiffOptions& o) {
  std::vector<explain::LoanSide> before, now;
  if (o.operands.size() == 1 && run::IsStoreTarget(o.operands[0])) {
    std::string shown;
    if (const int status = StoreDiffLoans(o.operands[0], o.period, before, now, shown); status != 0)
      return status;
    return Write(o, explain::Compare(before, now, o.all, o.decimals));
  }
  if (o.period) return UsageError("diff", "--period names a period of a store");
  if (o.operands.size() != 2) {
    return UsageError("diff", "diff compares two results CSVs or two scenarios, not " +
                                  std::to_string(o.operands.size()) + " files");
  }
  if (platform::NamesStandardInput(o.operands[0]) && platform::NamesStandardInput(o.operands[1]))
    return UsageError("diff", "standard input is read once: give '-' as one of the two at most");
  const bool csv = EndsWith(o.operands[0], ".csv");
  // "-" does not end in .csv, so standard input counts as a scenario and cannot be paired with a
  // CSV.
  if (csv != EndsWith(o.operands[1], ".csv"))
    return UsageError("diff", "diff compares two results CSVs or two scenarios, not one of each");
  if (!Loans(o.operands[0], csv, o, before) || !Loans(o.operands[1], csv, o, now)) return kExitUsage;
  return Write(o, explain::Compare(before, now, o.all, o.decimals));
}

// The ending of the output name picks the form, and a name with neither ending gets the table.
int Write(const DiffOptions& o, const explain::RunDiff& diff) {
  const std::string text = EndsWith(o.output, ".json")  ? explain::DiffJson(diff)
                           : EndsWith(o.output, ".csv") ? explain::DiffCsv(diff)
                                                        : explain::DiffTable(diff, o.decimals);
  platform::OutputFile out;
  std::string error;
  if (!out.Open(o.output, error)) {
    PrintError(error);
    return kExitWriteFailed;
  }
  out.Write(text);
  // Publish is reached only once Finish has succeeded; either one failing gives the write-failed
  // status.
  if (!out.Finish(error) || !out.Publish(error)) {
    PrintError(error);
    return kExitWriteFailed;
  }
  return kExitDone;
}

}  // namespace

void AddDiffCommand(CommandLine& line) {
  // The action and the option handlers share this object by pointer, so it is still there when the
  // command runs after this function has returned.
  auto o = std::make_shared<DiffOptions>();
  CLI::App& diff = line.Add("diff", [o] { return Diff(*o); });  // cli/help/diff.txt
  line.Value(diff, "-o,--output", o->output);
  line.Flag(diff, "--all", o->all);
  line.Value(diff, "--period", o->period, "a value");
  line.Each(
      diff, "--final-installment",
      [o](const std::string& text) {
        if (const auto problem = ParseFinalInstallment(text, o->final_installment))
          throw UsageProblem{*problem};
      },
      "on or off");
  line.Each(
      diff, "--currency-decimals",
      [o](const std::string& text) {
        if (const auto problem = ParseCurrencyDecimals(text, o->decimals)) throw UsageProblem{*problem};
      },
      "a number of places");
  line.Operands(diff, o->operands);
}

}  // namespace dorva::cli
