#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/protected_links.h"

namespace dorva::platform {
namespace {

// The directory that holds `path`, as a name to look it up by.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool FollowOutputLinks(const std::string& path, std::string& resolved, std::string& refusal) {
  std::string at = path;
  // As many links as the kernel follows in one name.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link {};
    if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
      // Where the chain names nothing, the output replaces the first link.
      resolved = ::access(at.c_str(), F_OK) == 0 || at == path ? at : path;
      return true;
    }
    const std::string dir = DirectoryOf(at);
    struct stat holder {};
    if (::stat(dir.c_str(), &holder) == 0 && (holder.st_mode & S_ISVTX) != 0 &&
        (holder.st_mode & S_IWOTH) != 0 && link.st_uid != ::geteuid() && link.st_uid != holder.st_uid) {
      refusal = at + " is a symbolic link of another user (uid " + std::to_string(link.st_uid) +
                ") in a sticky world-writable directory, not followed";
      return false;
    }
    std::string text(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), text.data(), text.size());
    if (n < 0 || static_cast<std::size_t>(n) >= text.size()) {
      resolved = path;
      return true;
    }
    text.resize(static_cast<std::size_t>(n));
    if (text.starts_with('/')) {
      at = text;
    } else {
      at = dir;
      at += '/';
      at += text;
    }
  }
  refusal = path + ": too many levels of symbolic links";
  return false;
}

}  // namespace dorva::platform
