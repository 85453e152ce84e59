// check_command.h: the plausibility findings as `dorva run` and `dorva
// import` tell them (the command `dorva check` itself is in commands.h).
// Called on the main thread.
#ifndef DORVA_CLI_CHECK_COMMAND_H_
#define DORVA_CLI_CHECK_COMMAND_H_

#include <string>

#include "scenario/plausibility.h"

namespace dorva::cli {

// Prints the one-line summary of `findings` on standard error ("dorva:
// SOURCE: 2 plausibility findings (...): see dorva check"), if any. With
// `strict` and any finding, refuses: says that nothing was `done` ("settled",
// "imported") and returns 2; else 0.
int Plausible(const std::string& source, const scenario::Findings& findings, bool strict, const char* done);

}  // namespace dorva::cli

#endif  // DORVA_CLI_CHECK_COMMAND_H_
