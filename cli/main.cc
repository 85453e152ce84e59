// main.cc: the dorva command: its general help, and every command added to
// the command line (commands.h), which runs the one it names.
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "platform/arguments.h"

namespace dorva::cli {
namespace {

constexpr char kMainUsage[] =
    "Usage: dorva run SCENARIO.json [--output RESULTS.csv] [--trace TRACE.txt]\n"
    "                 [--loans-out AFTER.json] [--next-out NEXT.json [--every CADENCE]]\n"
    "                 [--report RUN.html] [--jobs N] [--timings]\n"
    "       dorva run STORE [--period YYYY-MM-DD [--replace] | --next]\n"
    "                 [options of run]\n"
    "       dorva import SCENARIO.json STORE [--skip YYYY-MM-DD]...\n"
    "       dorva export STORE [--period YYYY-MM-DD] SCENARIO.json\n"
    "       dorva migrate STORE\n"
    "       dorva schedule SCENARIO.json [options]\n"
    "       dorva check SCENARIO.json|STORE [--period YYYY-MM-DD] [--format json]\n"
    "       dorva log STORE [--format json]\n"
    "       dorva show STORE [--period YYYY-MM-DD | --run N] [options of run]\n"
    "       dorva statement STORE --employee CODE [--loan NUMBER]\n"
    "       dorva verify STORE\n"
    "       dorva backup STORE FILE\n"
    "       dorva withdraw STORE --period YYYY-MM-DD\n"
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
    "  check     list what in a scenario or a stored period is implausible for a\n"
    "            payroll: a loan given twice, no installment where one is due, ...\n"
    "  log       list a store's periods and runs, its gaps and withdrawals\n"
    "  show      make the outputs of a settled run again from the store\n"
    "  statement every period's deductions of an employee's loans\n"
    "  verify    check every period and run of a store against its seal\n"
    "  backup    copy a SQLite store while it is in use\n"
    "  withdraw  take out of a store a period no run has settled\n"
    "\n"
    "STORE is a postgresql:// URI or the path of a SQLite database. An\n"
    "existing file is a store when it holds a SQLite database, and otherwise\n"
    "a scenario; a file still to be made is a scenario when its name ends in\n"
    ".json (any case).\n"
    "\n"
    "Every command takes -q, --quiet (nothing on standard error but errors)\n"
    "and -h, --help.\n"
    "\n"
    "Run 'dorva help COMMAND' for the options of a command.\n";

}  // namespace
}  // namespace dorva::cli

int main(int argc, char** argv) {
  using namespace dorva::cli;
  CommandLine line(kMainUsage);
  AddRunCommand(line);
  AddImportCommand(line);
  AddExportCommand(line);
  AddMigrateCommand(line);
  AddScheduleCommand(line);
  AddCheckCommand(line);
  AddShowCommand(line);
  AddRecordCommands(line);
  std::vector<std::string> arguments = dorva::platform::Arguments(argc, argv);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return line.Run(arguments);
}
