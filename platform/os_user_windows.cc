/*
 * Asks Windows for the login name and returns it as UTF-8.
 */
#include <windows.h>

#include "platform/os_user.h"
#include "platform/text_windows.h"

namespace dorva::platform {

std::string OperatingSystemUser() {
  wchar_t name[257];
  DWORD size = sizeof name / sizeof name[0];
  // On success size counts the terminating NUL too.
  if (GetUserNameW(name, &size) != 0 && size > 0) return Narrow(std::wstring_view(name, size - 1));
  return "unknown user";
}

}  // namespace dorva::platform
