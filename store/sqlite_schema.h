// sqlite_schema.h: the schema of a SQLite store, as the statements that
// take a store from one version to the next: step v makes version v of
// version v - 1 (step 1 of an empty database). Used by the SQLite store to
// create and to migrate, inside the caller's transaction.
#ifndef DORVA_STORE_SQLITE_SCHEMA_H_
#define DORVA_STORE_SQLITE_SCHEMA_H_

#include <string>

namespace dorva::store {

// The statements of step `version` (1 to kSchemaVersion), ';'-separated.
std::string SqliteSchemaStep(int version);

}  // namespace dorva::store

#endif  // DORVA_STORE_SQLITE_SCHEMA_H_
