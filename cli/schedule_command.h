// schedule_command.h: `dorva schedule`, the options of the schedule of a
// scenario's loans and where it is written. Called from main on the main
// thread.
#ifndef DORVA_CLI_SCHEDULE_COMMAND_H_
#define DORVA_CLI_SCHEDULE_COMMAND_H_

namespace dorva::cli {

// argv[0] is "schedule". Returns the exit status.
int ScheduleCommand(int argc, char** argv);

}  // namespace dorva::cli

#endif  // DORVA_CLI_SCHEDULE_COMMAND_H_
