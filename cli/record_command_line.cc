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

constexpr char kLogUsage[] =
    "Usage: dorva log STORE [--format text|json]\n"
    "\n"
    "Shows the store's record: its periods in order, each with when, by whom\n"
    "and by which release it was imported and its digest, and each run that\n"
    "settled it (number, start and end, OS user and database role, the\n"
    "release and library versions, loans, rows, trace lines, the total of\n"
    "each concept code, current or replaced by which run, its seal); the\n"
    "periods not settled yet; the gaps between periods, and whether an import\n"
    "recorded them as skipped; the periods withdrawn. Amounts are rounded to\n"
    "the store's currency digits; --format json gives them exact, for scripts.\n"
    "\n"
    "Exit status: 0 shown; 2 a usage error or a store that cannot be read.\n";

constexpr char kVerifyUsage[] =
    "Usage: dorva verify STORE\n"
    "\n"
    "Checks every period of STORE against the digest sealed at its import and\n"
    "every run against its seal, and the chain of seals in the order of the\n"
    "runs' numbers (replaced runs included). Each mismatch is named, one a line:\n"
    "the period or run and what of it no longer matches.\n"
    "\n"
    "The seals find damage and changes made outside dorva; they have no key, so\n"
    "whoever may write the store may also write new seals (docs/store.md).\n"
    "\n"
    "Exit status: 0 everything matches; 2 a mismatch, a usage error or a store\n"
    "that cannot be read.\n";

constexpr char kStatementUsage[] =
    "Usage: dorva statement STORE --employee CODE [--loan NUMBER] [--format text|json]\n"
    "\n"
    "Shows, from the store, every settled period's deductions of the loans of\n"
    "the employee CODE (or of its loan NUMBER): the rows each period's current\n"
    "run posted, with the balance before and after. Each period and run read is\n"
    "checked against its seal.\n"
    "\n"
    "Exit status: 0 shown; 2 a usage error, a store that cannot be read, or a\n"
    "period or run that no longer matches its seal.\n";

constexpr char kBackupUsage[] =
    "Usage: dorva backup STORE FILE\n"
    "\n"
    "Copies a SQLite store into the new file FILE, consistent as of one moment\n"
    "while other commands may use the store (SQLite's online backup); the copy\n"
    "is a store like any other ('dorva verify FILE'). FILE must not exist; it\n"
    "is put in place once complete. A PostgreSQL store is copied with the\n"
    "server's own tools (pg_dump).\n"
    "\n"
    "Exit status: 0 copied; 1 the copy could not be written; 2 a usage error,\n"
    "a store that cannot be read, or FILE exists.\n";

constexpr char kWithdrawUsage[] =
    "Usage: dorva withdraw STORE --period YYYY-MM-DD\n"
    "\n"
    "Takes out of STORE the period that starts on the --period day, imported\n"
    "but not settled by any run, so that a wrong import can be put right; the\n"
    "log keeps its days, its digest, who withdrew it and when. A settled period\n"
    "is part of the record and cannot be withdrawn.\n"
    "\n"
    "Exit status: 0 withdrawn; 1 the store failed while writing; 2 a usage\n"
    "error, a store that cannot be opened, no such period, or a settled one.\n";

bool Format(const char* command, const std::optional<std::string>& format, bool& json, int& status) {
  json = format && *format == "json";
  if (format && !json && *format != "text") {
    status = UsageError(command, "--format is text or json, not '" + *format + "'");
    return false;
  }
  return true;
}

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
    auto p = std::make_shared<Parsed>();
    CLI::App& c = line.Add("log", kLogUsage, [p] {
      int status = 0;
      bool json = false;
      if (!OneStore("log", p->operands, 1, status) || !Format("log", p->format, json, status)) return status;
      return LogStore(p->operands[0], json);
    });
    line.Value(c, "--format", p->format, "a value");
    line.Operands(c, p->operands);
  }
  {
    auto p = std::make_shared<Parsed>();
    CLI::App& c = line.Add("verify", kVerifyUsage, [p] {
      int status = 0;
      return OneStore("verify", p->operands, 1, status) ? VerifyStore(p->operands[0]) : status;
    });
    line.Operands(c, p->operands);
  }
  {
    auto p = std::make_shared<Parsed>();
    CLI::App& c = line.Add("statement", kStatementUsage, [p] {
      int status = 0;
      bool json = false;
      if (!OneStore("statement", p->operands, 1, status) || !Format("statement", p->format, json, status))
        return status;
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
    CLI::App& c = line.Add("backup", kBackupUsage, [p] {
      int status = 0;
      return OneStore("backup", p->operands, 2, status) ? BackupStore(p->operands[0], p->operands[1])
                                                        : status;
    });
    line.Operands(c, p->operands);
  }
  {
    auto p = std::make_shared<Parsed>();
    CLI::App& c = line.Add("withdraw", kWithdrawUsage, [p] {
      int status = 0;
      if (!OneStore("withdraw", p->operands, 1, status)) return status;
      if (!p->period) return UsageError("withdraw", "withdraw needs the --period to withdraw");
      if (!ParseDay(*p->period))
        return UsageError("withdraw", "--period " + *p->period + ": not a real date of the form YYYY-MM-DD");
      return WithdrawPeriod(p->operands[0], *p->period);
    });
    line.Value(c, "--period", p->period, "a value");
    line.Operands(c, p->operands);
  }
}

}  // namespace dorva::cli
