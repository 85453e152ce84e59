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

}  // namespace dorva::run
