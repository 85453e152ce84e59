/*
 * Splits the process's wide command line afresh and converts each piece to narrow text.
 */
#include <windows.h>
// CommandLineToArgvW
#include <shellapi.h>

#include "platform/arguments.h"
#include "platform/text_windows.h"

namespace dorva::platform {

std::vector<std::string> Arguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  // A differing count means the two splittings disagree, so argv is taken as given.
  if (wide == nullptr || n != argc) {
    if (wide != nullptr) ::LocalFree(wide);
    return {argv, argv + argc};
  }
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(Narrow(wide[i]));
  ::LocalFree(wide);
  return out;
}

}  // namespace dorva::platform
