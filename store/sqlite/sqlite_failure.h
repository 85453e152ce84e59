// sqlite_failure.h: a failure of SQLite as a store's failure, in the words
// of SQLite: a store held by another command, or a value the checks
// refuse, is refused; a file that is not a database or whose pages are
// damaged is a damaged store, wherever the damage is found; anything else
// (a full disk, an I/O error, memory running out) failed during the work.
// Callable from any thread, on the connection it uses.
#ifndef DORVA_STORE_SQLITE_SQLITE_FAILURE_H_
#define DORVA_STORE_SQLITE_SQLITE_FAILURE_H_

#include <sqlite3.h>

#include <string>

#include "store/store.h"

namespace dorva::store {

// `rc` of `db` (null: before a connection) while `doing` on `store`.
Failure SqliteFailure(sqlite3* db, int rc, const std::string& store, const std::string& doing);

}  // namespace dorva::store

#endif  // DORVA_STORE_SQLITE_SQLITE_FAILURE_H_
