#include "run/run_target.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "platform/file_identity.h"
#include "platform/input_file.h"

namespace dorva::run {

namespace {

std::filesystem::path PathOf(const std::string& name) { return std::u8string(name.begin(), name.end()); }

// The first bytes of every SQLite database.
constexpr char kSqliteHeader[] = "SQLite format 3";

// What an existing regular file holds: a SQLite database, or else a
// scenario; nothing at all (an empty file) says neither.
std::optional<TargetKind> KindOfContents(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  char head[sizeof kSqliteHeader] = {};
  in.read(head, sizeof head);
  if (in.gcount() == 0) return std::nullopt;
  return in.gcount() == sizeof head && std::memcmp(head, kSqliteHeader, sizeof head) == 0
             ? TargetKind::kSqlite
             : TargetKind::kScenarioFile;
}

bool EndsWithJson(const std::string& name) {
  if (name.size() <= 5) return false;
  std::string end = name.substr(name.size() - 5);
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
  return end == ".json";
}

}  // namespace

TargetKind KindOfTarget(const std::string& target) {
  if (target.starts_with("postgresql://") || target.starts_with("postgres://")) return TargetKind::kPostgres;
  // A database is a regular file: a pipe or a device (standard input) can
  // only be a scenario read as it comes.
  if (platform::NamesStandardInput(target)) return TargetKind::kScenarioFile;
  switch (platform::KindOf(target)) {
    case platform::FileKind::kRegular:
      if (const auto kind = KindOfContents(target)) return *kind;
      break;
    case platform::FileKind::kOther: {
      std::error_code ec;
      if (!std::filesystem::is_directory(PathOf(target), ec)) return TargetKind::kScenarioFile;
      return TargetKind::kSqlite;
    }
    case platform::FileKind::kMissing:
      break;
  }
  return EndsWithJson(target) ? TargetKind::kScenarioFile : TargetKind::kSqlite;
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
