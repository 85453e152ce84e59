// temporaries.h: the temporary outputs a running dorva holds in a
// directory, for the tests that act on a run midway through writing: named
// ones (".TARGET.dorva-XXXXXX") and unnamed ones (O_TMPFILE, seen only
// through the process's descriptors as "DIR/#INODE (deleted)"). Linux only.
#ifndef DORVA_TESTS_TEMPORARIES_H_
#define DORVA_TESTS_TEMPORARIES_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace dorva::testing_support {

struct Temporary {
  std::string name;  // the target's name for a named one, empty for an unnamed one
  std::uintmax_t size = 0;
};

inline std::vector<Temporary> Temporaries(pid_t pid, const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::vector<Temporary> found;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    const std::size_t mark = name.rfind(".dorva-");
    std::error_code size_ec;
    if (name.starts_with(".") && mark != std::string::npos && mark > 1)
      found.push_back({name.substr(1, mark - 1), e.file_size(size_ec)});
  }
  const std::string unnamed = fs::weakly_canonical(dir, ec).string() + "/#";
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const fs::directory_entry& e : fs::directory_iterator(fds, ec)) {
    std::error_code link_ec;
    const std::string target = fs::read_symlink(e.path(), link_ec).string();
    struct stat st {};
    if (target.starts_with(unnamed) && target.ends_with(" (deleted)") && ::stat(e.path().c_str(), &st) == 0)
      found.push_back({"", static_cast<std::uintmax_t>(st.st_size)});
  }
  return found;
}

}  // namespace dorva::testing_support

#endif  // DORVA_TESTS_TEMPORARIES_H_
