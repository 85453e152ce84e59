// sqlite_rows.h: rows for one table of a SQLite store, kept in a block and
// written by INSERT statements of many rows each, every value a bound
// parameter: one statement step for up to kRowsPerStatement rows instead of
// one a row. A block is filled on one thread and written on one (maybe
// another, handed over under a lock); the inserter is used on the thread
// that owns the connection.
#ifndef DORVA_STORE_SQLITE_ROWS_H_
#define DORVA_STORE_SQLITE_ROWS_H_

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite_statement.h"

namespace dorva::store {

// Values of whole rows, in column order, row after row.
class SqliteRows {
 public:
  void Int(std::int64_t v) { values_.push_back({Kind::kInt, {.i = v}}); }
  void Real(double v) { values_.push_back({Kind::kReal, {.d = v}}); }
  void Null() { values_.push_back({Kind::kNull, {.i = 0}}); }
  // The text is copied into the block.
  void Text(std::string_view v) {
    values_.push_back(
        {Kind::kText,
         {.t = {static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(v.size())}}});
    texts_.append(v);
  }
  std::size_t values() const { return values_.size(); }
  std::size_t bytes() const { return values_.size() * sizeof(Value) + texts_.size(); }
  bool empty() const { return values_.empty(); }
  void Clear() {
    values_.clear();
    texts_.clear();
  }

  // Binds the values [first, first + count) to the parameters 1..count.
  void Bind(sqlite3_stmt* st, std::size_t first, std::size_t count) const;

 private:
  enum class Kind : std::uint8_t { kNull, kInt, kReal, kText };
  struct Value {
    Kind kind;
    union {
      std::int64_t i;
      double d;
      struct {
        std::uint32_t offset, size;
      } t;
    } v;
  };
  std::vector<Value> values_;
  std::string texts_;
};

// Writes blocks of rows into `table (columns)` of `columns` columns.
class SqliteInserter {
 public:
  SqliteInserter(sqlite3* db, std::string table_and_columns, int columns);
  // SQLITE_OK when the statement of a full block was prepared.
  int prepared() const { return full_.prepared(); }
  // Inserts every row of `rows` (whole rows: a multiple of the columns);
  // SQLITE_DONE, or the error code of the failed step.
  int Write(const SqliteRows& rows);

 private:
  // A statement inserting `count` rows.
  SqliteStatement Prepare(std::size_t count) const;

  sqlite3* db_;
  std::string target_;
  std::size_t columns_;
  std::size_t rows_per_statement_;
  SqliteStatement full_;  // rows_per_statement_ rows
  SqliteStatement tail_;  // tail_rows_ rows, made when first needed
  std::size_t tail_rows_ = 0;
};

}  // namespace dorva::store

#endif  // DORVA_STORE_SQLITE_ROWS_H_
