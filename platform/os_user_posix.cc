/*
 * Looks the effective user id up in the password database; a failed lookup, even for an entry too
 * big for the buffer, yields the number.
 */
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/os_user.h"

namespace dorva::platform {

std::string OperatingSystemUser() {
  passwd pw{};
  passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return "uid " + std::to_string(::geteuid());
}

}  // namespace dorva::platform
