// store_target.h: what a SQLite file holds, and a URI as messages show it
// (what a STORE argument names is run/run_target.h).
// Called by the commands before they open anything.
#ifndef DORVA_STORE_STORE_TARGET_H_
#define DORVA_STORE_STORE_TARGET_H_

#include <string>
#include <string_view>

namespace dorva::store {

enum class SqliteFile { kDatabase, kMissing, kEmpty, kNotDatabase, kUnreadable };

// What the file at `path` holds, by its first 16 bytes.
SqliteFile ProbeSqliteFile(const std::string& path, std::string& why);

// The URI as messages show it: its password, wherever it is given, left
// out. A URI that does not parse is shown as its scheme only.
std::string ShownUri(const std::string& uri);

}  // namespace dorva::store

#endif  // DORVA_STORE_STORE_TARGET_H_
