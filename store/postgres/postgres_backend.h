// postgres_backend.h: a store in a PostgreSQL database, for a payroll
// shared by several operators: its connection (one advisory lock for the
// writers, a run refused at once naming who holds it), its writer (COPY on
// the table writer's thread), its readers (a connection of their own that
// reads a period's loans by COPY in binary form) and its dialect. Every
// value goes through parameters or COPY. Opened by OpenStore for a
// postgresql:// URI; the password is never shown.
#ifndef DORVA_STORE_POSTGRES_POSTGRES_BACKEND_H_
#define DORVA_STORE_POSTGRES_POSTGRES_BACKEND_H_

#include <memory>
#include <string>

#include "store/sql_backend.h"
#include "store/store.h"

namespace dorva::store {

// The schema and queries in PostgreSQL's words: its types (date, integer,
// double precision with NaN kept), the scenario's rules as checks,
// constraints dropped in place, triggers by a function.
extern const SqlDialect& kPostgresDialect;

// `shown`: the URI as messages show it.
std::unique_ptr<SqlBackend> OpenPostgresBackend(const std::string& uri, const std::string& shown,
                                                Failure& failure);

}  // namespace dorva::store

#endif  // DORVA_STORE_POSTGRES_POSTGRES_BACKEND_H_
