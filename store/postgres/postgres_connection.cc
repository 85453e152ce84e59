/*
 * Opens libpq connections and flattens libpq's error text to one line; a failed attempt gives a
 * null handle and a message passed through the URI's password redaction.
 */
#include "store/postgres/postgres_connection.h"

#include "store/password_redaction.h"

namespace dorva::store {
namespace {

std::string OneLine(std::string message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  // Trailing breaks went first, so "a\nb\n" becomes "a; b" and not "a; b; ".
  for (std::size_t nl; (nl = message.find('\n')) != std::string::npos;) message.replace(nl, 1, "; ");
  return message;
}

}  // namespace

PgConnection ConnectPostgres(const std::string& uri, const char* application_name, std::string& why) {
  // The URI first, expanded; what follows overrides it.
  const char* keywords[] = {"dbname", "application_name", "client_encoding", nullptr};
  const char* values[] = {uri.c_str(), application_name, "UTF8", nullptr};
  PgConnection conn(PQconnectdbParams(keywords, values, 1), PQfinish);
  // A failed attempt still yields an object, which holds the message, so the text is copied before
  // PQfinish frees it.
  if (conn == nullptr || PQstatus(conn.get()) != CONNECTION_OK) {
    why = conn != nullptr ? WithoutUriPassword(OneLine(PQerrorMessage(conn.get())), uri) : "out of memory";
    return PgConnection(nullptr, PQfinish);
  }
  return conn;
}

std::string PostgresError(PGconn* conn) { return OneLine(PQerrorMessage(conn)); }

}  // namespace dorva::store
