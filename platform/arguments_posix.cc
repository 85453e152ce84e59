/*
 * Copies argv into strings byte for byte, with no encoding check.
 */
#include "platform/arguments.h"

namespace dorva::platform {

std::vector<std::string> Arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace dorva::platform
