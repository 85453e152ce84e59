/*
 * Inserts buffered rows with statements that each take many rows. The inserter prepares one
 * statement for a full group and a second for the remainder; Write goes through the buffer group
 * by group, and SqliteRows::Bind gives each group's values to the statement's parameters.
 */
#include "store/sqlite_rows.h"

#include <algorithm>

namespace dorva::store {
namespace {

// Rows a statement inserts at most, and parameters at most (SQLite allows
// 32766 since 3.32).
constexpr std::size_t kRowsPerStatement = 256;
constexpr std::size_t kMaxParameters = 32766;

}  // namespace

// `first` and `count` are in values, not rows; SQLite numbers parameters from 1, hence the + 1
// below.
void SqliteRows::Bind(sqlite3_stmt* st, std::size_t first, std::size_t count) const {
  for (std::size_t k = 0; k < count; ++k) {
    const Value& value = values_[first + k];
    const int p = static_cast<int>(k) + 1;
    switch (value.kind) {
      case Kind::kNull:
        sqlite3_bind_null(st, p);
        break;
      case Kind::kInt:
        sqlite3_bind_int64(st, p, value.v.i);
        break;
      case Kind::kReal:
        sqlite3_bind_double(st, p, value.v.d);
        break;
      case Kind::kText:
        // The block stays as it is until the statement has been stepped.
        sqlite3_bind_text64(st, p, texts_.data() + value.v.t.offset, value.v.t.size, SQLITE_STATIC,
                            SQLITE_UTF8);
        break;
    }
  }
}

// `columns` must be at least 1, as it divides. With 8 columns the limit is 256 rows; with 200 it
// is 32766 / 200 = 163.
SqliteInserter::SqliteInserter(sqlite3* db, std::string table_and_columns, int columns)
    : db_(db),
      target_(std::move(table_and_columns)),
      columns_(static_cast<std::size_t>(columns)),
      rows_per_statement_(std::min(kRowsPerStatement, kMaxParameters / columns_)),
      full_(Prepare(rows_per_statement_)) {}

SqliteStatement SqliteInserter::Prepare(std::size_t count) const {
  std::string row = "(?";
  for (std::size_t c = 1; c < columns_; ++c) row += ",?";
  row += ")";
  std::string sql = "INSERT INTO " + target_ + " VALUES " + row;
  sql.reserve(sql.size() + count * (row.size() + 1));
  for (std::size_t r = 1; r < count; ++r) sql += "," + row;
  return SqliteStatement(db_, sql);
}

int SqliteInserter::Write(const SqliteRows& rows) {
  const std::size_t total = rows.values() / columns_;
  std::size_t done = 0;
  while (done < total) {
    const std::size_t count = std::min(rows_per_statement_, total - done);
    SqliteStatement* st = &full_;
    // 600 rows in groups of 256 go as 256, 256 and 88. The statement for 88 is kept and prepared
    // anew only when a later remainder differs.
    if (count != rows_per_statement_) {
      if (tail_rows_ != count) {
        tail_ = Prepare(count);
        tail_rows_ = count;
      }
      st = &tail_;
    }
    if (st->prepared() != SQLITE_OK) return st->prepared();
    rows.Bind(st->get(), done * columns_, count * columns_);
    const int rc = st->Step();
    // Reset keeps the bindings, which still point into the texts of `rows`; the next use binds
    // every parameter again before it steps.
    st->Reset();
    // Groups inserted before the failure are not undone here; that is left to the caller.
    if (rc != SQLITE_DONE) return rc;
    done += count;
  }
  return SQLITE_DONE;
}

}  // namespace dorva::store
