// record_command_line.cc: `dorva log`, `verify`, `statement`, `backup` and
// `withdraw` as their command lines give them, on every platform: their
// help, operands and options checked; the work is in record_commands.cc
// (none on Windows).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/store_commands.h"
#include "run/run_target.h"

namespace dorva::cli {
namespace {

// An absent option means text and leaves json false. status is written only on a refusal, when the
// usage message has been given and the caller should return it.
bool Format(const char* command, const std::optional<std::string>& format, bool& json, int& status) {
  json = format && *format == "json";
  if (format && !json && *format != "text") {
    status = UsageError(command, "--format is text or json, not '" + *format + "'");
    return false;
  }
  return true;
}

// The count is checked before operands[0] is touched, so an empty list is refused and not indexed.
// Only the first operand has to be a store; the second one of backup is passed on without a look
// at it here.
bool OneStore(const char* command, const std::vector<std::string>& operands, std::size_t count, int& status) {
  if (operands.size() != count) {
    status = UsageError(
        command, std::string(command) + (count == 1 ? " takes one store" : " takes a store and a file"));
    return false;
  }
  if (!run::IsStoreTarget(operands[0])) {
    status = UsageError(command, operands[0] + ": a scenario file, not a store");
    return false;
  }
  return true;
}

}  // namespace

void AddRecordCommands(CommandLine& line) {
  struct Parsed {
    std::vector<std::string> operands;
    std::optional<std::string> format, employee, loan, period;
  };
  {
    // Each command has its own Parsed, held by pointer in its action, so the values outlive this
    // function and options of the same name in two commands do not mix.
    auto p = std::make_shared<Parsed>();
    CLI::App& c = line.Add("log", [p] {
      int status = 0;
      bool json = false;
      // The checks stop at the first that fails, so a single usage error is reported and status is
      // the one it set.
      if (!OneStore("log", p->operands, 1, status) || !Format("log", p->format, json, status)) return status;
      return LogStore(p->operands[0], json);
    });
    line.Value(c, "--format", p->format, "a value");
    line.Operands(c, p->operands);
  }
  {
    auto p = std::make_shared<Parsed>();
    CLI::App& c = line.Add("verify", [p] {
      int status = 0;
      return OneStore("verify", p->operands, 1, status) ? VerifyStore(p->operands[0]) : status;
    });
    line.Operands(c, p->operands);
  }
  {
    auto p = std::make_shared<Parsed>();
    CLI::App& c = line.Add("statement", [p] {
      int status = 0;
      bool json = false;
      if (!OneStore("statement", p->operands, 1, status) || !Format("statement", p->format, json, status))
        return status;
      // An empty code is refused like a missing one. The loan number stays optional: without it
      // the statement covers all the employee's loans.
      if (!p->employee || p->employee->empty())
        return UsageError("statement", "statement needs --employee CODE");
      return StatementOfStore(p->operands[0], *p->employee, p->loan, json);
    });
    line.Value(c, "--employee", p->employee, "a value");
    line.Value(c, "--loan", p->loan, "a value");
    line.Value(c, "--format", p->format, "a value");
    line.Operands(c, p->operands);
  }
  {
    auto p = std::make_shared<Parsed>();
    CLI::App& c = line.Add("backup", [p] {
      int status = 0;
      // Two operands here: the store, then the file to copy it into.
      return OneStore("backup", p->operands, 2, status) ? BackupStore(p->operands[0], p->operands[1])
                                                        : status;
    });
    line.Operands(c, p->operands);
  }
  {
    auto p = std::make_shared<Parsed>();
    CLI::App& c = line.Add("withdraw", [p] {
      int status = 0;
      if (!OneStore("withdraw", p->operands, 1, status)) return status;
      // The period has no default: a withdrawal must name the one it means.
      if (!p->period) return UsageError("withdraw", "withdraw needs the --period to withdraw");
      // ParseDay serves as a check alone; the text itself is what goes to the store.
      if (!ParseDay(*p->period))
        return UsageError("withdraw", "--period " + *p->period + ": not a real date of the form YYYY-MM-DD");
      return WithdrawPeriod(p->operands[0], *p->period);
    });
    line.Value(c, "--period", p->period, "a value");
    line.Operands(c, p->operands);
  }
}

}  // namespace dorva::cli
