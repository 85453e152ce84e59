// What the temporary files share on every platform: their names. Creating,
// locking and putting in place are the platform's (temp_file_posix.cc,
// temp_file_windows.cc).
#include "platform/temp_file.h"

namespace dorva::platform {

// At most this much of the target's name, so that ".", ".dorva-" and six
// letters still fit in the 255 bytes a directory entry allows.
constexpr std::size_t kTempBaseLength = 200;

std::string TempPrefix(const std::string& base) { return "." + base.substr(0, kTempBaseLength) + ".dorva-"; }

}  // namespace dorva::platform
