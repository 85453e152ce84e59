/*
 * Opens the store a target names: the target's kind picks the backend, and SqlStore takes it over
 * and checks it before the caller sees it.
 */
#include "run/run_target.h"
#include "store/postgres/postgres_backend.h"
#include "store/sql_store.h"
#include "store/sqlite/sqlite_backend.h"
#include "store/store.h"
#include "store/store_target.h"

namespace dorva::store {

std::unique_ptr<Store> OpenStore(const std::string& target, OpenMode mode, Failure& failure) {
  std::unique_ptr<SqlBackend> backend;
  std::string name = target;
  switch (run::KindOfTarget(target)) {
    case run::TargetKind::kPostgres:
      // Messages get the shown form of the URI; the connection needs the target itself.
      name = ShownUri(target);
      backend = OpenPostgresBackend(target, name, failure);
      break;
    case run::TargetKind::kSqlite:
      backend = OpenSqliteBackend(target, mode, failure);
      break;
    case run::TargetKind::kScenarioFile:
      failure = {FailureKind::kRefused, target + ": a scenario file, not a store"};
      return nullptr;
  }
  // The backend's opener has already filled in `failure`.
  if (!backend) return nullptr;
  auto store = std::make_unique<SqlStore>(std::move(backend), std::move(name));
  if (!store->CheckOpened(mode, failure)) return nullptr;
  return store;
}

}  // namespace dorva::store
