// sqlite_statement.h: the prepared statements of a SQLite store, owned and
// finalized by RAII, values going in through bound parameters only, and a
// row of a statement's result as the store reads rows. Used on the thread
// that owns the statement's connection.
#ifndef DORVA_STORE_SQLITE_SQLITE_STATEMENT_H_
#define DORVA_STORE_SQLITE_SQLITE_STATEMENT_H_

#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "store/sql_backend.h"

namespace dorva::store {

class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(sqlite3* db, std::string_view sql) {
    rc_ = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_,
                             nullptr);
  }
  ~SqliteStatement() { sqlite3_finalize(stmt_); }
  SqliteStatement(SqliteStatement&& o) noexcept : stmt_(o.stmt_), rc_(o.rc_) { o.stmt_ = nullptr; }
  SqliteStatement& operator=(SqliteStatement&& o) noexcept {
    if (this != &o) {
      sqlite3_finalize(stmt_);
      stmt_ = o.stmt_;
      rc_ = o.rc_;
      o.stmt_ = nullptr;
    }
    return *this;
  }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // SQLITE_OK when prepared.
  int prepared() const { return rc_; }
  sqlite3_stmt* get() const { return stmt_; }

  // Parameters count from 1.
  void Bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void Bind(int i, double v) { sqlite3_bind_double(stmt_, i, v); }
  // The text is not copied: it must stay as it is until the next Step.
  void Bind(int i, std::string_view v) {
    sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
  }
  void BindNull(int i) { sqlite3_bind_null(stmt_, i); }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(stmt_); }
  // Ready for the next binding and step.
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  // Columns count from 0.
  int Type(int i) const { return sqlite3_column_type(stmt_, i); }
  std::int64_t Int(int i) const { return sqlite3_column_int64(stmt_, i); }
  double Real(int i) const { return sqlite3_column_double(stmt_, i); }
  std::string_view Text(int i) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return p == nullptr ? std::string_view{}
                        : std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_MISUSE;
};

// The current row of a stepped statement. Each accessor takes the column's
// value once (a sqlite3_column_* call finds the column again); read before
// the next step.
class SqliteRow final : public SqlRow {
 public:
  explicit SqliteRow(sqlite3_stmt* st) : st_(st) {}
  using SqlRow::Text;
  bool IsNull(int i) const override { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
  bool Text(int i, std::string_view& v) const override {
    sqlite3_value* value = sqlite3_column_value(st_, i);
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
    v = p == nullptr ? std::string_view{}
                     : std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(value)));
    return p != nullptr;
  }
  bool Whole(int i, std::int64_t& v) const override {
    sqlite3_value* value = sqlite3_column_value(st_, i);
    v = sqlite3_value_int64(value);
    return sqlite3_value_type(value) == SQLITE_INTEGER;
  }
  bool Real(int i, double& v) const override {
    sqlite3_value* value = sqlite3_column_value(st_, i);
    const int type = sqlite3_value_type(value);
    v = type == SQLITE_NULL ? std::numeric_limits<double>::quiet_NaN() : sqlite3_value_double(value);
    return type == SQLITE_FLOAT;
  }

 private:
  sqlite3_stmt* st_;
};

}  // namespace dorva::store

#endif  // DORVA_STORE_SQLITE_SQLITE_STATEMENT_H_
