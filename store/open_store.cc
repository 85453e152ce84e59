/*
 * Picks the database backend from the form of the target string and opens the store through it; a
 * scenario file is refused as a user error with a null result.
 */
#include "store/postgres_store.h"
#include "store/sqlite_store.h"
#include "store/store.h"
#include "store/store_target.h"

namespace dorva::store {

std::unique_ptr<Store> OpenStore(const std::string& target, OpenMode mode, Failure& failure) {
  switch (KindOf(target)) {
    case TargetKind::kPostgres:
      return OpenPostgresStore(target, mode, failure);
    case TargetKind::kSqlite:
      return OpenSqliteStore(target, mode, failure);
    case TargetKind::kScenarioFile:
      break;
  }
  failure = {kUserError, target + ": a scenario file, not a store"};
  return nullptr;
}

}  // namespace dorva::store
