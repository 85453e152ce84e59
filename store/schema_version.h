// schema_version.h: the version of the store's schema that this build
// writes and reads, kept in the store's one schema-version row. A store of
// an older version is migrated (Store::Migrate); one of a newer version
// is refused. Version 1: periods, concepts, variables, loans, runs, rows,
// trace lines, write-backs. Version 2: the per-call facts. Version 3: the
// loans and a run's rows, trace, write-backs and facts without a foreign
// key to their period or run (periods and runs are kept by triggers).
// Version 4: the record (digests and seals, runs kept whole, gaps,
// withdrawals, roles, settings), one row per call, the trace in blocks.
// Version 5: the loans a run was asked to explain and the lines that
// explain them, kept apart from the data's own trace.
#ifndef DORVA_STORE_SCHEMA_VERSION_H_
#define DORVA_STORE_SCHEMA_VERSION_H_

namespace dorva::store {

inline constexpr int kSchemaVersion = 5;

}  // namespace dorva::store

#endif  // DORVA_STORE_SCHEMA_VERSION_H_
