// What a scenario's name opens, the same on every platform; the opening
// itself is the platform's (input_file_posix.cc, input_file_windows.cc).
#include "platform/input_file.h"

namespace dorva::platform {

bool InputFile::Open(const std::string& path, std::string& error) {
  return NamesStandardInput(path) ? OpenStandardInput(error) : OpenNamed(path, error);
}

}  // namespace dorva::platform
