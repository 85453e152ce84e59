// os_user.h: the name of the operating-system user the process runs as, as
// a run record keeps it. Callable from any thread.
#ifndef DORVA_PLATFORM_OS_USER_H_
#define DORVA_PLATFORM_OS_USER_H_

#include <string>

namespace dorva::platform {

// The user's login name; "uid N" (POSIX) or "unknown user" (Windows) when
// the system gives none.
std::string OperatingSystemUser();

}  // namespace dorva::platform

#endif  // DORVA_PLATFORM_OS_USER_H_
