// arguments.h: the command line as UTF-8 texts, the program's name first.
// Called once by main.
#ifndef DORVA_PLATFORM_ARGUMENTS_H_
#define DORVA_PLATFORM_ARGUMENTS_H_

#include <string>
#include <vector>

namespace dorva::platform {

// On POSIX the arguments as given; on Windows the wide command line, so
// that a file name in any script survives the ANSI code page.
std::vector<std::string> Arguments(int argc, char** argv);

}  // namespace dorva::platform

#endif  // DORVA_PLATFORM_ARGUMENTS_H_
