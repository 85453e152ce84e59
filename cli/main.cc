// main.cc: the dorva command: every command added to the command line
// (commands.h), which runs the one it names; the help is cli/help/dorva.txt.
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/store_commands.h"
#include "platform/arguments.h"

int main(int argc, char** argv) {
  using namespace dorva::cli;
  CommandLine line;
  SayWhenAStoreIsBusy();
  AddRunCommand(line);
  AddImportCommand(line);
  AddExportCommand(line);
  AddMigrateCommand(line);
  AddScheduleCommand(line);
  AddCheckCommand(line);
  AddDiffCommand(line);
  AddExplainCommand(line);
  AddShowCommand(line);
  AddRecordCommands(line);
  std::vector<std::string> arguments = dorva::platform::Arguments(argc, argv);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return line.Run(arguments);
}
