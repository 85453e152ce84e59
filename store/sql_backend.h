// sql_backend.h: what differs between the databases that hold a store, and
// nothing else: the connection's transactions and locks, statements with
// bound values, a table writer for bulk rows, the readers of a period's
// loans, and the dialect of the schema. SqlStore (sql_store.h) holds all of
// the store's logic above it. A backend is used from the thread of its
// store; its table sink from the writer's thread while that owns it; its
// period loans as run::LoanSource says.
#ifndef DORVA_STORE_SQL_BACKEND_H_
#define DORVA_STORE_SQL_BACKEND_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "scenario/scenario.h"
#include "store/loan_ring.h"
#include "store/sql_dialect.h"
#include "store/store.h"
#include "store/table_rows.h"

namespace dorva::store {

// A value bound to a statement's parameter.
struct SqlValue {
  TableRows::Kind kind = TableRows::Kind::kNull;
  std::int64_t i = 0;
  double d = 0;
  std::string_view t;

  // Values convert as they are given, so that a statement's values read
  // as a list of them. A value refers to its text: never to a temporary
  // string.
  SqlValue() = default;
  SqlValue(int v) : kind(TableRows::Kind::kInt), i(v) {}
  SqlValue(std::int64_t v) : kind(TableRows::Kind::kInt), i(v) {}
  SqlValue(double v) : kind(TableRows::Kind::kReal), d(v) {}
  SqlValue(std::string_view v) : kind(TableRows::Kind::kText), t(v) {}
  SqlValue(const std::string& v) : kind(TableRows::Kind::kText), t(v) {}
  SqlValue(const char* v) : kind(TableRows::Kind::kText), t(v) {}
  SqlValue(std::string&&) = delete;
};

// A row of a statement's result, columns from 0. Each accessor is false
// for NULL or for a value of another type (one the store's checks should
// have kept out); Real gives NaN for NULL (how SQLite keeps one).
class SqlRow {
 public:
  virtual bool IsNull(int i) const = 0;
  virtual bool Text(int i, std::string_view& v) const = 0;
  virtual bool Whole(int i, std::int64_t& v) const = 0;
  virtual bool Real(int i, double& v) const = 0;
  // The text, "" for NULL; the whole, 0 for NULL.
  std::string_view Text(int i) const {
    std::string_view v;
    Text(i, v);
    return v;
  }
  std::int64_t Int(int i) const {
    std::int64_t v = 0;
    Whole(i, v);
    return v;
  }

 protected:
  ~SqlRow() = default;
};

// Each row of a result in turn; false stops the statement there (which is
// no failure of the statement's).
using OnRow = std::function<bool(const SqlRow&)>;

// A table that rows are written into in bulk: "name (column, ...)".
struct TableSpec {
  const char* target;
  int columns;
  const char* doing;  // what a failure says was being done
};

// Where a table writer puts blocks of rows: used on the writer's thread,
// which owns the backend's connection from the first block to the end.
class TableSink {
 public:
  virtual ~TableSink() = default;
  // Writes the whole rows of `rows` into table `t` of the specs it was
  // opened with; false with `failure`.
  virtual bool Write(std::size_t t, const TableRows& rows, Failure& failure) = 0;
  // After the last block, before the connection is the caller's again:
  // ends what the sink keeps open between blocks; false with `failure`.
  virtual bool Finish(Failure& /*failure*/) { return true; }
  // How many bytes of blocks to gather before a set goes to the writer.
  virtual std::size_t set_bytes() const = 0;
};

class SqlBackend {
 public:
  virtual ~SqlBackend() = default;
  virtual const SqlDialect& dialect() const = 0;

  // Once the store's schema version is read and accepted (0: a database
  // without tables): the backend's last settings of the connection.
  virtual bool Accepted(int version, Failure& failure) = 0;

  // A write transaction that holds the store against other commands: for
  // a run (`run`), refused at once or after the backend's wait, with a
  // message naming what holds it; else waiting for it.
  virtual bool BeginWrite(bool run, Failure& failure) = 0;
  // A read transaction: one state of the store throughout.
  virtual bool BeginRead(Failure& failure) = 0;
  virtual bool Commit(Failure& failure) = 0;
  virtual void Rollback() = 0;

  // Statements without values, one after the other (the schema's).
  virtual bool Script(const std::string& sql, const std::string& doing, Failure& failure) = 0;
  // One statement, `values` bound to $1, $2, ...; each row of its result
  // goes to `on_row`.
  virtual bool Query(std::string_view sql, std::span<const SqlValue> values, const std::string& doing,
                     Failure& failure, const OnRow& on_row = {}) = 0;

  // The sink of rows for `tables` inside the open transaction.
  virtual std::unique_ptr<TableSink> OpenTables(std::span<const TableSpec> tables, Failure& failure) = 0;

  // The `loans` loans of a period whole into `out`, empty before.
  // `committed`: other connections see the period (and may read it
  // alongside); else it is this transaction's own.
  virtual bool ReadLoans(std::int64_t period_id, std::size_t loans, bool committed, scenario::LoanArray& out,
                         Failure& failure) = 0;
  // The loans of a committed period in batches of `batch_loans` as a run
  // takes them, holding at most `held` batches at once.
  // Each loan's digest is made on the thread that reads it and the whole
  // checked against `check` as the run takes them.
  virtual std::unique_ptr<PeriodLoans> StreamLoans(std::int64_t period_id, std::size_t loans,
                                                   std::size_t batch_loans, std::size_t held, LoanCheck check,
                                                   Failure& failure) = 0;
  // A consistent copy of the store into the new file `path` while other
  // connections may use it; refused where the database has its own tools.
  virtual bool Backup(const std::string& path, Failure& failure) = 0;

  // A store made apart from its place (a new SQLite file under a
  // temporary name) goes there once its first transaction is committed;
  // `taken` when another command put a store there first: this one is
  // gone and the backend is connected to the other.
  virtual bool PutInPlace(bool& taken, Failure& /*failure*/) {
    taken = false;
    return true;
  }
};

}  // namespace dorva::store

#endif  // DORVA_STORE_SQL_BACKEND_H_
