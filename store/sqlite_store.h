// sqlite_store.h: the store in a SQLite database file, the embedded
// default: STRICT tables with the scenario's checks, foreign keys on, WAL
// journal. Opened by OpenStore for a STORE path that is not a URI.
#ifndef DORVA_STORE_SQLITE_STORE_H_
#define DORVA_STORE_SQLITE_STORE_H_

#include <memory>
#include <string>

#include "store/store.h"

namespace dorva::store {

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, OpenMode mode, Failure& failure);

}  // namespace dorva::store

#endif  // DORVA_STORE_SQLITE_STORE_H_
