// postgres_store.h: the store in a PostgreSQL database, for a payroll
// shared by several operators: the SQLite schema in PostgreSQL's types,
// loans and a run's rows moved in bulk with COPY, every value through
// parameters or COPY. Opened by OpenStore for a postgresql:// URI; the
// password comes from libpq's own means (PGPASSFILE, PGSERVICE, the
// environment, or the URI) and is never shown.
#ifndef DORVA_STORE_POSTGRES_STORE_H_
#define DORVA_STORE_POSTGRES_STORE_H_

#include <memory>
#include <string>

#include "store/store.h"

namespace dorva::store {

std::unique_ptr<Store> OpenPostgresStore(const std::string& uri, OpenMode mode, Failure& failure);

}  // namespace dorva::store

#endif  // DORVA_STORE_POSTGRES_STORE_H_
