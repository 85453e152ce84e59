// sql_dialect.h: how one database spells what the store's schema and
// queries need: the column types with the scenario's checks, the end of a
// table, a day as text, the question of which tables there are, and the
// parts of the migration that each database does its own way. The schema
// (schema.h) is built once from these; a backend gives its dialect. Pure,
// callable from any thread.
#ifndef DORVA_STORE_SQL_DIALECT_H_
#define DORVA_STORE_SQL_DIALECT_H_

#include <cstddef>
#include <string>

namespace dorva::store {

class SqlDialect {
 public:
  // Column definitions, NOT NULL unless said. A text of at most `bytes`
  // bytes (0: any length) and no control character; a date of the years 1
  // to 9999; a whole of 32 bits; a finite real.
  virtual std::string Text(const std::string& col, std::size_t bytes) const = 0;
  virtual std::string Date(const std::string& col, bool nullable) const = 0;
  virtual std::string Whole(const std::string& col) const = 0;
  virtual std::string Real(const std::string& col) const = 0;
  // A real a call gave, NaN kept as the database keeps it.
  virtual std::string CallReal(const std::string& col) const = 0;
  // A date field as the call facts give it (not necessarily a real day).
  virtual std::string FactDate(const std::string& col) const = 0;
  // The length of a text in bytes, for a check.
  virtual std::string ByteLength(const std::string& col) const = 0;
  // A bytes column `col` read as hexadecimal digits.
  virtual std::string BlobHex(const std::string& col) const = 0;
  // What ends a CREATE TABLE: `keyed`, a table of a primary key of its own
  // columns.
  virtual std::string End(bool keyed) const = 0;

  // Version 3's migration: the table `name` (made again as `remade`, under
  // the name "<name>_v3", where the database cannot drop a constraint)
  // without the foreign key of its column `column`.
  virtual bool RemakesTables() const = 0;
  virtual std::string DropReference(const std::string& name, const std::string& column,
                                    const std::string& remade) const = 0;
  // Triggers that refuse to delete a period or a run.
  virtual std::string KeepRows() const = 0;
  // Version 4's migration: the table `name` (made again as `remade`, under
  // the name "<name>_v4", where the database cannot drop a constraint)
  // without its CHECK constraints.
  virtual std::string DropChecks(const std::string& name, const std::string& remade) const = 0;
  // From version 4: a period is kept once a run has settled it; one that
  // none has may be withdrawn.
  virtual std::string KeepSettledPeriods() const = 0;
  // From version 5: the rows of the run table `table` are kept.
  virtual std::string KeepRunRows(const std::string& table) const = 0;

  // A date column `col` read as "YYYY-MM-DD".
  virtual std::string DateText(const std::string& col) const = 0;

  // The names the database gives: type names (a whole of 32 bits, one of
  // 64, a small one, a text, a key column that numbers the rows, a real
  // that may be NULL, bytes of any value), a query of one row, the count
  // of the database's tables and of those named schema_version, and the
  // expression of the connection's database role ('' where there is none).
  struct Names {
    const char* int32;
    const char* int64;
    const char* small;
    const char* text;
    const char* key;
    const char* real;
    const char* blob;
    const char* tables_query;
    // One text a row for each table and view and its columns (its types,
    // whether NULL is allowed), in a fixed order: what the store's
    // schema digest covers (SqlStore::CheckSchema).
    const char* schema_query;
    // The database's own check of its pages: one row 'ok', else a row for
    // each fault found (verify).
    const char* pages_query;
    const char* current_role;
  };
  const Names names;

 protected:
  explicit SqlDialect(const Names& n) : names(n) {}
  ~SqlDialect() = default;
};

}  // namespace dorva::store

#endif  // DORVA_STORE_SQL_DIALECT_H_
