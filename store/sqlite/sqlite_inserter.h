// sqlite_inserter.h: writes blocks of rows (table_rows.h) into one table of
// a SQLite store by INSERT statements of many rows each, every value a
// bound parameter: one statement step for up to 256 rows instead of one a
// row. Used on the thread that owns the connection.
#ifndef DORVA_STORE_SQLITE_SQLITE_INSERTER_H_
#define DORVA_STORE_SQLITE_SQLITE_INSERTER_H_

#include <sqlite3.h>

#include <cstddef>
#include <string>

#include "store/sqlite/sqlite_statement.h"
#include "store/table_rows.h"

namespace dorva::store {

// Writes blocks of rows into `table (columns)` of `columns` columns.
class SqliteInserter {
 public:
  SqliteInserter(sqlite3* db, std::string table_and_columns, int columns);
  // SQLITE_OK when the statement of a full block was prepared.
  int prepared() const { return full_.prepared(); }
  // Inserts every row of `rows` (whole rows: a multiple of the columns);
  // SQLITE_DONE, or the error code of the failed step.
  int Write(const TableRows& rows);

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

#endif  // DORVA_STORE_SQLITE_SQLITE_INSERTER_H_
