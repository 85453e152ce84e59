/*
 * Copies blocks of rows into one table through two prepared statements: one of fixed size for full
 * groups and one for the remainder, rebuilt when the remainder's size changes. Values are bound by
 * pointer where they are text or bytes, so a block must outlive the Write that is given it.
 */
#include "store/sqlite/sqlite_inserter.h"

#include <algorithm>

namespace dorva::store {
namespace {

// Rows a statement inserts at most, and parameters at most (SQLite allows
// 32766 since 3.32).
constexpr std::size_t kRowsPerStatement = 256;
constexpr std::size_t kMaxParameters = 32766;

// Binds the values [first, first + count) of `rows` to the parameters
// 1..count.
void Bind(const TableRows& rows, sqlite3_stmt* st, std::size_t first, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    const TableRows::Value& value = rows[first + k];
    const int p = static_cast<int>(k) + 1;
    switch (value.kind) {
      case TableRows::Kind::kNull:
        sqlite3_bind_null(st, p);
        break;
      case TableRows::Kind::kInt:
        sqlite3_bind_int64(st, p, value.v.i);
        break;
      case TableRows::Kind::kReal:
        sqlite3_bind_double(st, p, value.v.d);
        break;
      case TableRows::Kind::kText: {
        // The block stays as it is until the statement has been stepped.
        const std::string_view text = rows.text(value);
        sqlite3_bind_text64(st, p, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
      }
      case TableRows::Kind::kBlob: {
        const std::string_view bytes = rows.text(value);
        sqlite3_bind_blob64(st, p, bytes.data(), bytes.size(), SQLITE_STATIC);
        break;
      }
    }
  }
}

}  // namespace

// The full statement is prepared last because it uses the members before it, so their declaration
// order matters. `columns` must be at least 1, as it divides. With 20 columns the row limit of 256
// holds; with 200, 32766 / 200 leaves 163 rows.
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

// Assuming 20 columns, 600 rows go as 256, 256 and a tail of 88. An empty block steps nothing and
// returns SQLITE_DONE. After an error, rows of earlier steps stay inserted unless the surrounding
// transaction is rolled back.
int SqliteInserter::Write(const TableRows& rows) {
  const std::size_t total = rows.values() / columns_;
  std::size_t done = 0;
  while (done < total) {
    const std::size_t count = std::min(rows_per_statement_, total - done);
    SqliteStatement* st = &full_;
    if (count != rows_per_statement_) {
      // Blocks with equal remainders reuse the tail; `count` is at least 1 here, so the initial 0
      // forces the first preparation.
      if (tail_rows_ != count) {
        tail_ = Prepare(count);
        tail_rows_ = count;
      }
      st = &tail_;
    }
    if (st->prepared() != SQLITE_OK) return st->prepared();
    Bind(rows, st->get(), done * columns_, count * columns_);
    const int rc = st->Step();
    // Resetting before the result is checked drops the borrowed pointers on failure too.
    st->Reset();
    if (rc != SQLITE_DONE) return rc;
    done += count;
  }
  return SQLITE_DONE;
}

}  // namespace dorva::store
