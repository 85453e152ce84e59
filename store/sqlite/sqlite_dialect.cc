/*
 * Gives the SQL wording that makes a SQLite store: column types, checks, keep-rows triggers and
 * the scripts that rebuild a table. Each method returns text and runs nothing, so one constant
 * object, reached through the reference at the end, serves as the dialect. The trigger scripts
 * build on one another: the one for settled periods replaces a trigger that the earlier one
 * creates, so their order matters.
 */
#include "store/result_rows_view.h"
#include "store/sqlite/sqlite_backend.h"

namespace dorva::store {
namespace {

class Sqlite final : public SqlDialect {
 public:
  // The tables query yields two numbers in one row, all schema objects and then those that are a
  // schema_version table, so an empty database gives 0 and 0. The schema query is ordered so that
  // equal schemas give equal text, and coalesce is there because one NULL would turn the whole
  // joined line into NULL.
  Sqlite()
      : SqlDialect({.int32 = "INTEGER",
                    .int64 = "INTEGER",
                    .small = "INTEGER",
                    .text = "TEXT",
                    .key = "INTEGER PRIMARY KEY",
                    .real = "REAL",
                    .blob = "BLOB",
                    .tables_query = "SELECT count(*), count(*) FILTER (WHERE type = 'table' AND "
                                    "name = 'schema_version') FROM sqlite_schema",
                    .schema_query =
                        "SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_schema "
                        "WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name",
                    .pages_query = "PRAGMA quick_check",
                    .current_role = "''"}) {}

  // No control character: GLOB over the range. A date: date() gives back
  // the same text for a real day only. A real: finite (SQLite keeps NaN as
  // NULL, caught by NOT NULL).
  std::string Text(const std::string& col, std::size_t bytes) const override {
    // The || operator binds tighter than GLOB, so the pattern is put together first. One character
    // from 1 to 31, or 127, anywhere in the text fails the check; an empty text passes.
    std::string check = col + " NOT GLOB '*[' || char(1) || '-' || char(31) || char(127) || ']*'";
    // Zero bytes means no length limit.
    if (bytes > 0) check = ByteLength(col) + " <= " + std::to_string(bytes) + " AND " + check;
    return col + " TEXT NOT NULL CHECK (" + check + ")";
  }
  // IS rather than = matters: date() gives NULL for text it cannot parse, and a CHECK that comes
  // out NULL passes. With IS the comparison is false and the row is refused. A NULL in a nullable
  // column still passes, as its >= comparison is NULL.
  std::string Date(const std::string& col, bool nullable) const override {
    return col + " TEXT" + (nullable ? "" : " NOT NULL") + " CHECK (" + col + " >= '0001-01-01' AND date(" +
           col + ") IS " + col + ")";
  }
  // A SQLite INTEGER holds 64 bits, so the 32-bit range has to be a check.
  std::string Whole(const std::string& col) const override {
    return col + " INTEGER NOT NULL CHECK (" + col + " BETWEEN -2147483648 AND 2147483647)";
  }
  // The bounds are the largest finite doubles, so either infinity falls outside them.
  std::string Real(const std::string& col) const override {
    return col + " REAL NOT NULL CHECK (" + col +
           " BETWEEN -1.7976931348623157e308 AND 1.7976931348623157e308)";
  }
  // Has neither NOT NULL nor a check, so a NaN is accepted here and stored as NULL.
  std::string CallReal(const std::string& col) const override { return col + " REAL"; }
  // Checks the shape only, not the calendar: '2024-1-5' passes, and so does NULL.
  std::string FactDate(const std::string& col) const override {
    return col + " TEXT CHECK (" + col + " GLOB '[0-9]*-[0-9]*-[0-9]*')";
  }
  // length() of a TEXT counts characters; the cast makes it count bytes, so "é" in UTF-8 is 2.
  std::string ByteLength(const std::string& col) const override {
    return "length(CAST(" + col + " AS BLOB))";
  }
  std::string BlobHex(const std::string& col) const override { return "hex(" + col + ")"; }
  std::string End(bool keyed) const override { return keyed ? ") STRICT, WITHOUT ROWID;\n" : ") STRICT;\n"; }

  // SQLite drops no constraint: the table is made again and its rows
  // copied.
  bool RemakesTables() const override { return true; }
  // `remade` must create the _v3 table with the same columns in the same order, because SELECT *
  // copies by position. Dropping the old table also drops its triggers and indexes.
  std::string DropReference(const std::string& name, const std::string& /*column*/,
                            const std::string& remade) const override {
    return remade + "INSERT INTO " + name + "_v3 SELECT * FROM " + name + ";\nDROP TABLE " + name +
           ";\nALTER TABLE " + name + "_v3 RENAME TO " + name + ";\n";
  }
  std::string KeepRows() const override {
    return "CREATE TRIGGER IF NOT EXISTS period_kept BEFORE DELETE ON period\n"
           "  BEGIN SELECT RAISE(ABORT, 'the periods of a store are kept'); END;\n"
           "CREATE TRIGGER IF NOT EXISTS run_kept BEFORE DELETE ON run\n"
           "  BEGIN SELECT RAISE(ABORT, 'the runs of a store are kept'); END;\n";
  }

  std::string DropChecks(const std::string& name, const std::string& remade) const override {
    return remade + "INSERT INTO " + name + "_v4 SELECT * FROM " + name + ";\nDROP TABLE " + name +
           ";\nALTER TABLE " + name + "_v4 RENAME TO " + name + ";\n";
  }
  // Needs the period_kept trigger to exist, since DROP TRIGGER has no IF EXISTS. Afterwards a
  // period that no run refers to can be deleted, and one with a run cannot.
  std::string KeepSettledPeriods() const override {
    std::string sql =
        "DROP TRIGGER period_kept;\n"
        "CREATE TRIGGER period_kept BEFORE DELETE ON period\n"
        "  WHEN EXISTS (SELECT 1 FROM run WHERE run.period_id = OLD.id)\n"
        "  BEGIN SELECT RAISE(ABORT, 'the settled periods of a store are kept'); END;\n";
    for (const char* table : {"loan", "concept", "variable"}) {
      sql += std::string("CREATE TRIGGER ") + table + "_kept BEFORE DELETE ON " + table +
             "\n  WHEN EXISTS (SELECT 1 FROM run WHERE run.period_id = OLD.period_id)\n"
             "  BEGIN SELECT RAISE(ABORT, 'the settled periods of a store are kept'); END;\n";
    }
    for (const char* table : {"call", "call_row", "trace_block"}) {
      sql += std::string("CREATE TRIGGER ") + table + "_kept BEFORE DELETE ON " + table +
             "\n  BEGIN SELECT RAISE(ABORT, 'the runs of a store are kept'); END;\n";
    }
    return sql;
  }

  // Without IF NOT EXISTS, a table that already has its _kept trigger, such as call after
  // KeepSettledPeriods, makes the script fail.
  std::string KeepRunRows(const std::string& table) const override {
    return "CREATE TRIGGER " + table + "_kept BEFORE DELETE ON " + table +
           "\n  BEGIN SELECT RAISE(ABORT, 'the runs of a store are kept'); END;\n";
  }

  std::string DateText(const std::string& col) const override { return col; }
};

const Sqlite kSqlite{};

}  // namespace

const SqlDialect& kSqliteDialect = kSqlite;

}  // namespace dorva::store
