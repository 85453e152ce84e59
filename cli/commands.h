// commands.h: the commands of dorva, each added to the command line by its
// own file (its options, its help, what it runs). main adds them all; a new
// command is one line here, one in main and a file of its own.
#ifndef DORVA_CLI_COMMANDS_H_
#define DORVA_CLI_COMMANDS_H_

#include "cli/command_line.h"

namespace dorva::cli {

void AddRunCommand(CommandLine& line);       // run_command.cc
void AddShowCommand(CommandLine& line);      // run_command.cc
void AddImportCommand(CommandLine& line);    // store_command_line.cc
void AddExportCommand(CommandLine& line);    // store_command_line.cc
void AddMigrateCommand(CommandLine& line);   // store_command_line.cc
void AddScheduleCommand(CommandLine& line);  // schedule_command.cc
void AddCheckCommand(CommandLine& line);     // check_command.cc
void AddDiffCommand(CommandLine& line);      // diff_command.cc
void AddExplainCommand(CommandLine& line);   // explain_command.cc
// log, verify, statement, backup, withdraw
void AddRecordCommands(CommandLine& line);  // record_command_line.cc

}  // namespace dorva::cli

#endif  // DORVA_CLI_COMMANDS_H_
