// store_backends.h: the two kinds of store the store tests run against,
// behind one face: a fresh STORE argument for each test and a look at what
// the store holds by SQL. The SQLite store is a file in the test's
// directory; the PostgreSQL one a database of its own on the server that
// the test binary starts (postgres_server.h).
#ifndef DORVA_TESTS_STORE_BACKENDS_H_
#define DORVA_TESTS_STORE_BACKENDS_H_

#include <sqlite3.h>

#include <map>
#include <string>

#include "tests/cli_test_support.h"
#include "tests/postgres_server.h"

namespace dorva::testing {

class StoreBackend {
 public:
  virtual ~StoreBackend() = default;
  virtual const char* name() const = 0;
  // A STORE argument naming a store that does not exist yet.
  virtual std::string NewStore(const TempDir& dir) = 0;
  // The first column of every row of `sql` as text (NULL as ""), the rows
  // separated by "|"; "error: ..." when the statement fails.
  virtual std::string Scalar(const std::string& store, const std::string& sql) = 0;
  // Runs `sql`; false when it fails.
  virtual bool Exec(const std::string& store, const std::string& sql) = 0;
};

class SqliteBackend : public StoreBackend {
 public:
  const char* name() const override { return "sqlite"; }
  std::string NewStore(const TempDir& dir) override {
    return dir / ("payroll" + std::to_string(++count_) + ".db");
  }
  std::string Scalar(const std::string& store, const std::string& sql) override {
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      value = std::string("error: ") + sqlite3_errmsg(db);
    } else {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        value = std::string("error: ") + sqlite3_errmsg(db);
      } else {
        int rc;
        for (int row = 0; (rc = sqlite3_step(st)) == SQLITE_ROW; ++row) {
          if (row > 0) value += "|";
          if (const unsigned char* t = sqlite3_column_text(st, 0)) value += reinterpret_cast<const char*>(t);
        }
        if (rc != SQLITE_DONE) value = std::string("error: ") + sqlite3_errmsg(db);
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return value;
  }
  bool Exec(const std::string& store, const std::string& sql) override {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
  }

 private:
  int count_ = 0;
};

// Each store a database of its own on the test process's server.
class PostgresBackend : public StoreBackend {
 public:
  const char* name() const override { return "postgres"; }
  std::string NewStore(const TempDir&) override {
    PostgresServer* server = PostgresServer::Get();
    if (server == nullptr) return "error: " + PostgresServer::error();
    static int count = 0;
    const std::string db = "dorva_" + std::to_string(::getpid()) + "_" + std::to_string(++count);
    std::string why;
    if (!server->CreateDatabase(db, why)) return "error: " + why;
    databases_[server->Uri(db)] = db;
    return server->Uri(db);
  }
  std::string Scalar(const std::string& store, const std::string& sql) override {
    return PostgresServer::Get()->Query(databases_[store], sql);
  }
  bool Exec(const std::string& store, const std::string& sql) override {
    std::string why;
    return PostgresServer::Get()->Exec(databases_[store], sql, why);
  }
  // The database name of a store made by NewStore.
  const std::string& database(const std::string& store) { return databases_[store]; }

 private:
  std::map<std::string, std::string> databases_;
};

}  // namespace dorva::testing

#endif  // DORVA_TESTS_STORE_BACKENDS_H_
