// counted.h: a count and its noun, in the singular for one ("1 period",
// "2 periods"), as the command's messages and listings say them.
#ifndef DORVA_CLI_COUNTED_H_
#define DORVA_CLI_COUNTED_H_

#include <string>

namespace dorva::cli {

inline std::string Counted(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace dorva::cli

#endif  // DORVA_CLI_COUNTED_H_
