// store_target.h: what a STORE argument names. A postgresql:// (or
// postgres://) URI is a PostgreSQL database; a path ending in ".json", or
// one that names a pipe or a device, is a scenario file; any other path is
// a SQLite database, which must hold one (checked by its header) or, where
// a command creates it, not exist yet.
// Called by the commands before they open anything.
#ifndef DORVA_STORE_STORE_TARGET_H_
#define DORVA_STORE_STORE_TARGET_H_

#include <string>
#include <string_view>

namespace dorva::store {

enum class TargetKind { kScenarioFile, kSqlite, kPostgres };

TargetKind KindOf(const std::string& target);

enum class SqliteFile { kDatabase, kMissing, kEmpty, kNotDatabase, kUnreadable };

// What the file at `path` holds, by its first 16 bytes.
SqliteFile ProbeSqliteFile(const std::string& path, std::string& why);

// The URI as messages show it: its password, wherever it is given, left
// out. A URI that does not parse is shown as its scheme only.
std::string ShownUri(const std::string& uri);

}  // namespace dorva::store

#endif  // DORVA_STORE_STORE_TARGET_H_
