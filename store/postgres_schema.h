// postgres_schema.h: the schema of a PostgreSQL store, the SQLite one in
// PostgreSQL's types, as the statements that take a store from one version
// to the next (step v makes version v of version v - 1). Used by the
// PostgreSQL store inside the caller's transaction.
#ifndef DORVA_STORE_POSTGRES_SCHEMA_H_
#define DORVA_STORE_POSTGRES_SCHEMA_H_

#include <string>

namespace dorva::store {

// The statements of step `version` (1 to kSchemaVersion), ';'-separated.
std::string PostgresSchemaStep(int version);

}  // namespace dorva::store

#endif  // DORVA_STORE_POSTGRES_SCHEMA_H_
