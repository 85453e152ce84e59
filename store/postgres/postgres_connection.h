// postgres_connection.h: a connection to the PostgreSQL server of a store,
// made the one way every connection of the store is made (the URI
// expanded, then the client's name and UTF-8 over it), and the server's
// or libpq's last error as one line. The password comes from libpq's own
// means (PGPASSFILE, PGSERVICE, the environment, or the URI) and is never
// shown. Any thread, each on its own connection.
#ifndef DORVA_STORE_POSTGRES_POSTGRES_CONNECTION_H_
#define DORVA_STORE_POSTGRES_POSTGRES_CONNECTION_H_

#include <libpq-fe.h>

#include <memory>
#include <string>

namespace dorva::store {

using PgConnection = std::unique_ptr<PGconn, void (*)(PGconn*)>;
using PgResult = std::unique_ptr<PGresult, void (*)(PGresult*)>;
inline PgResult WrapResult(PGresult* r) { return PgResult(r, PQclear); }

// Connects to `uri` as `application_name`; null with `why`.
PgConnection ConnectPostgres(const std::string& uri, const char* application_name, std::string& why);

// The connection's last error message, on one line ("; " between lines).
std::string PostgresError(PGconn* conn);

}  // namespace dorva::store

#endif  // DORVA_STORE_POSTGRES_POSTGRES_CONNECTION_H_
