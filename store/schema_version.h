// schema_version.h: the version of the store's schema that this build
// writes and reads, kept in the store's one schema-version row. A store of
// an older version is migrated by `dorva migrate`; one of a newer version
// is refused. Version 1: periods, concepts, variables, loans, runs, rows,
// trace lines, write-backs. Version 2: the per-call facts.
#ifndef DORVA_STORE_SCHEMA_VERSION_H_
#define DORVA_STORE_SCHEMA_VERSION_H_

namespace dorva::store {

inline constexpr int kSchemaVersion = 2;

}  // namespace dorva::store

#endif  // DORVA_STORE_SCHEMA_VERSION_H_
