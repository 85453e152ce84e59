// sqlite_backend.h: a store in a SQLite database file, the embedded
// default: its connection (foreign keys on, WAL journal, a busy wait for
// another command), its writer (batched INSERT statements on the table
// writer's thread), its readers (threads of their own connections) and its
// dialect. A new store is made under a temporary name beside its place and
// put there only once its first period is committed, by a rename that
// fails when another command put a store there first. Opened by OpenStore
// for a STORE path that is not a URI.
#ifndef DORVA_STORE_SQLITE_SQLITE_BACKEND_H_
#define DORVA_STORE_SQLITE_SQLITE_BACKEND_H_

#include <memory>
#include <string>

#include "store/sql_backend.h"
#include "store/store.h"

namespace dorva::store {

// The schema and queries in SQLite's words: STRICT tables, keyed ones
// WITHOUT ROWID, the scenario's rules as checks (a day as its "YYYY-MM-DD"
// text, NaN kept as NULL).
extern const SqlDialect& kSqliteDialect;

std::unique_ptr<SqlBackend> OpenSqliteBackend(const std::string& path, OpenMode mode, Failure& failure);

}  // namespace dorva::store

#endif  // DORVA_STORE_SQLITE_SQLITE_BACKEND_H_
