// explain_command.cc: `dorva explain`: the chosen loans of a scenario, or
// of a store's period, settled with their trace turned on for this run only
// (nothing is kept), each call told in words, amount by amount
// (explain/loan_words.h), on standard output.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/store_commands.h"
#include "explain/loan_words.h"
#include "platform/run_threads.h"
#include "run/payroll_run.h"
#include "run/run_target.h"
#include "scenario/scenario_loader.h"

namespace dorva::cli {
namespace {

struct ExplainOptions {
  std::vector<std::string> operands;
  std::optional<std::string> period;  // of a store
  std::string employee;
  std::string loan;
  bool final_installment = false;
  int decimals = 2;
};

// The words of each explained call, in scenario order.
class Words : public run::RunObserver {
 public:
  explicit Words(int decimals) : decimals_(decimals) {}
  void Settled(const run::LoanOutcome& o) override {
    if (!o.explained) return;
    text_ += explain::LoanHeading(o) + '\n';
    // Told from the lines of the call made with its trace on.
    run::LoanOutcome traced = o;
    traced.trace = o.explanation;
    for (const std::string& line : explain::LoanInWords(traced, decimals_)) text_ += "  " + line + '\n';
    ++loans_;
  }
  const std::string& text() const { return text_; }
  std::size_t loans() const { return loans_; }

 private:
  int decimals_;
  std::string text_;
  std::size_t loans_ = 0;
};

int Explain(const ExplainOptions& o) {
  if (o.operands.size() != 1) return UsageError("explain", "explain takes one scenario file or store");
  if (o.employee.empty()) return UsageError("explain", "explain needs --employee");
  const bool store = run::IsStoreTarget(o.operands[0]);
  if (o.period && !store) return UsageError("explain", "--period names a period of a store");
  scenario::Scenario s;
  std::string error;
  scenario::LoadOptions load;
  load.jobs = platform::RunThreads(0);
  if (store) {
    // The period's loans as stored, settled here again: nothing is kept.
    if (int status = 0; !ReadStorePeriod(o.operands[0], o.period, "explain", s, status)) return status;
  } else if (!scenario::LoadScenarioFile(o.operands[0], load, s, error)) {
    PrintError(error);
    return kExitUsage;
  }
  run::RunSettings settings;
  settings.jobs = platform::RunThreads(0);
  settings.progress = false;
  settings.final_installment = o.final_installment;
  settings.explain = {{o.employee, o.loan}};
  run::RunFigures figures;
  Words words(o.decimals);
  if (!run::RunPayroll(s, settings, words, figures, error)) {
    PrintError(o.operands[0] + ": " + error);
    return kExitWriteFailed;
  }
  if (words.loans() == 0) {
    PrintError(o.operands[0] + ": no loan of employee " + o.employee +
               (o.loan.empty() ? std::string() : " numbered " + o.loan));
    return kExitUsage;
  }
  std::fwrite(words.text().data(), 1, words.text().size(), stdout);
  return std::fflush(stdout) == 0 ? kExitDone : kExitWriteFailed;
}

}  // namespace

void AddExplainCommand(CommandLine& line) {
  auto o = std::make_shared<ExplainOptions>();
  CLI::App& explain = line.Add("explain", [o] { return Explain(*o); });  // cli/help/explain.txt
  line.Value(explain, "--employee", o->employee, "an employee code");
  line.Value(explain, "--loan", o->loan, "a loan number");
  line.Value(explain, "--period", o->period, "a value");
  line.Each(
      explain, "--final-installment",
      [o](const std::string& text) {
        if (const auto problem = ParseFinalInstallment(text, o->final_installment))
          throw UsageProblem{*problem};
      },
      "on or off");
  line.Each(
      explain, "--currency-decimals",
      [o](const std::string& text) {
        if (const auto problem = ParseCurrencyDecimals(text, o->decimals)) throw UsageProblem{*problem};
      },
      "a number of places");
  line.Operands(explain, o->operands);
}

}  // namespace dorva::cli
