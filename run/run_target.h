// run_target.h: what the target of a command names, a scenario file or a
// store: a postgresql:// (or postgres://) URI is a PostgreSQL database; a
// path ending in ".json", standard input ("-"), or one that names a pipe
// or a device, is a scenario file; any other path is a SQLite database
// (which must hold one or, where a command creates it, not exist yet). The
// same on every platform; called by the commands before they open anything.
#ifndef DORVA_RUN_RUN_TARGET_H_
#define DORVA_RUN_RUN_TARGET_H_

#include <string>

namespace dorva::run {

enum class TargetKind { kScenarioFile, kSqlite, kPostgres };

TargetKind KindOfTarget(const std::string& target);

inline bool IsStoreTarget(const std::string& target) {
  return KindOfTarget(target) != TargetKind::kScenarioFile;
}

// Whether `path` names the SQLite store `target` or one of the files that
// SQLite keeps beside it ("-wal", "-shm", "-journal"), there now or not,
// however the name is spelled: an output there would be lost or would
// overwrite the store.
bool NamesStoreFile(const std::string& target, const std::string& path);

}  // namespace dorva::run

#endif  // DORVA_RUN_RUN_TARGET_H_
