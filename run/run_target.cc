#include "run/run_target.h"

#include <filesystem>
#include <system_error>

#include "platform/file_identity.h"

namespace dorva::run {

TargetKind KindOfTarget(const std::string& target) {
  if (target.starts_with("postgresql://") || target.starts_with("postgres://")) return TargetKind::kPostgres;
  if (target.size() > 5 && target.ends_with(".json")) return TargetKind::kScenarioFile;
  // A database is a regular file: a pipe or a device (standard input) can
  // only be a scenario read as it comes.
  if (target == "-") return TargetKind::kScenarioFile;
  if (platform::KindOf(target) == platform::FileKind::kOther) {
    std::error_code ec;
    if (!std::filesystem::is_directory(std::u8string(target.begin(), target.end()), ec))
      return TargetKind::kScenarioFile;
  }
  return TargetKind::kSqlite;
}

bool NamesStoreFile(const std::string& target, const std::string& path) {
  if (KindOfTarget(target) != TargetKind::kSqlite) return false;
  std::error_code ec;
  const auto where = [&ec](const std::string& name) {
    const std::filesystem::path full = std::filesystem::absolute(std::u8string(name.begin(), name.end()), ec);
    return ec ? full : std::filesystem::weakly_canonical(full, ec);
  };
  const std::filesystem::path named = where(path);
  const bool resolved = !ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string file = target + suffix;
    if (path == file || platform::SameRegularFile(path, file)) return true;
    if (const std::filesystem::path there = where(file); resolved && !ec && there == named) return true;
  }
  return false;
}

}  // namespace dorva::run
