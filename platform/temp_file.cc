// What the temporary files share on every platform: their names and their
// registration for the cleanup of an interruption. Creating, locking and
// putting in place are the platform's (temp_file_posix.cc,
// temp_file_windows.cc).
#include "platform/temp_file.h"

#include <cerrno>

#include "platform/interrupt.h"

namespace dorva::platform {

// At most this much of the target's name, so that ".", ".dorva-" and six
// letters still fit in the 255 bytes a directory entry allows.
constexpr std::size_t kTempBaseLength = 200;

std::string TempPrefix(const std::string& base) { return "." + base.substr(0, kTempBaseLength) + ".dorva-"; }

std::pair<std::string, std::string> SplitTarget(const std::string& target, std::string_view separators) {
  const std::size_t at = target.find_last_of(separators);
  if (at == std::string::npos) return {std::string(), target};
  return {target.substr(0, at + 1), target.substr(at + 1)};
}

int TempFile::Named(std::string path, int fd) {
  slot_ = RegisterTempFile(path.c_str());
  fd_ = fd;
  path_ = std::move(path);
  if (slot_ < 0) {
    Discard();
    return ENAMETOOLONG;
  }
  return 0;
}

void TempFile::Forget() {
  ForgetTempFile(slot_);
  slot_ = -1;
  path_.clear();
}

}  // namespace dorva::platform
