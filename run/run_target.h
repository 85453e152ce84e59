// run_target.h: what the target of a command names, a scenario file or a
// store. A postgresql:// (or postgres://) URI is a PostgreSQL database. An
// existing file is what it holds: a SQLite database when it begins with
// SQLite's header, any other a scenario file; standard input ("-"), a pipe
// or a device is a scenario file. A name of no file yet (or of an empty
// one) is a scenario file when it ends in ".json", in any case, and
// otherwise a SQLite database to create. The same on every platform;
// called by the commands before they open anything.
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
