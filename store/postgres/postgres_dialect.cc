/*
 * Supplies the PostgreSQL wording for the pieces of schema SQL that differ between databases. Each
 * override builds a fragment or a run of statements from its arguments and returns it as text;
 * nothing here talks to a server. Column names and table names go into the text unquoted, so they
 * must be plain identifiers chosen by the program. The trigger statements depend on each other:
 * KeepRows creates the function dorva_kept, which KeepSettledPeriods and KeepRunRows then name, so
 * its statements have to run first.
 */
#include "store/postgres/postgres_backend.h"

namespace dorva::store {
namespace {

class Postgres final : public SqlDialect {
 public:
  // The schema query yields one string per live column of a table or view, in table and column
  // order, such as "r loan position bigint true". Positive attnum leaves out system columns, and
  // attisdropped leaves out columns that remain in the catalog after a drop.
  Postgres()
      : SqlDialect({.int32 = "integer",
                    .int64 = "bigint",
                    .small = "smallint",
                    .text = "text",
                    .key = "bigserial PRIMARY KEY",
                    .real = "double precision",
                    .blob = "bytea",
                    .tables_query = "SELECT count(*), count(*) FILTER (WHERE tablename = "
                                    "'schema_version') FROM pg_catalog.pg_tables WHERE "
                                    "schemaname = current_schema()",
                    .schema_query = "SELECT c.relkind::text || ' ' || c.relname::text || ' ' || "
                                    "a.attname::text || ' ' || format_type(a.atttypid, a.atttypmod) "
                                    "|| ' ' || a.attnotnull::text FROM pg_catalog.pg_attribute a "
                                    "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid WHERE "
                                    "c.relnamespace = current_schema()::regnamespace AND "
                                    "c.relkind IN ('r', 'v') AND a.attnum > 0 AND NOT "
                                    "a.attisdropped ORDER BY c.relname, a.attnum",
                    .pages_query = "SELECT 'ok'",
                    .current_role = "current_user"}) {}

  // A `bytes` of 0 means no length limit. Text("note", 20) gives: note text NOT NULL CHECK
  // (octet_length(note) <= 20 AND note !~ '[\x01-\x1f\x7f]'). The pattern starts at 01 because a
  // PostgreSQL text cannot hold a zero byte.
  std::string Text(const std::string& col, std::size_t bytes) const override {
    std::string check = col + " !~ '[\\x01-\\x1f\\x7f]'";
    if (bytes > 0) check = ByteLength(col) + " <= " + std::to_string(bytes) + " AND " + check;
    return col + " text NOT NULL CHECK (" + check + ")";
  }
  // PostgreSQL's date type also takes infinity, BC dates and years past 9999; the range shuts them
  // out, which matches the years DateFromServer accepts when loans are read back. A NULL passes
  // the check, so the nullable form needs no extra clause.
  std::string Date(const std::string& col, bool nullable) const override {
    return col + " date" + (nullable ? "" : " NOT NULL") + " CHECK (" + col +
           " BETWEEN '0001-01-01' AND '9999-12-31')";
  }
  std::string Whole(const std::string& col) const override { return col + " integer NOT NULL"; }
  // PostgreSQL treats NaN as equal to itself, so NOT IN catches it along with the two infinities.
  std::string Real(const std::string& col) const override {
    return col + " double precision NOT NULL CHECK (" + col + " NOT IN ('NaN', 'Infinity', '-Infinity'))";
  }
  std::string CallReal(const std::string& col) const override { return col + " double precision NOT NULL"; }
  // Kept as text because the pattern admits values that a date column would refuse, such as
  // 2023-02-31 or a five-digit year. NULL is allowed.
  std::string FactDate(const std::string& col) const override {
    return col + " text CHECK (" + col + " ~ '^[0-9]{4,5}-[0-9]{2,3}-[0-9]{2,3}$')";
  }
  // Counts bytes, not characters: in a UTF-8 database an accented letter counts as 2.
  std::string ByteLength(const std::string& col) const override { return "octet_length(" + col + ")"; }
  std::string BlobHex(const std::string& col) const override { return "encode(" + col + ", 'hex')"; }
  std::string End(bool /*keyed*/) const override { return ");\n"; }

  // Constraints are dropped in place with ALTER TABLE, which is why DropReference and DropChecks
  // ignore their `remade` argument.
  bool RemakesTables() const override { return false; }
  // Relies on the name PostgreSQL gives an unnamed single-column foreign key: for table loan and
  // column period_id it is loan_period_id_fkey. IF EXISTS turns a missing constraint into a no-op.
  std::string DropReference(const std::string& name, const std::string& column,
                            const std::string& /*remade*/) const override {
    return "ALTER TABLE " + name + " DROP CONSTRAINT IF EXISTS " + name + "_" + column + "_fkey;\n";
  }
  // In RAISE the placeholder is a bare %, so the s after it is literal: table run gives "the runs
  // of a store are kept". Row triggers do not fire on TRUNCATE, hence the second, statement-level
  // trigger on each table.
  std::string KeepRows() const override {
    return "CREATE OR REPLACE FUNCTION dorva_kept() RETURNS trigger LANGUAGE plpgsql AS\n"
           "  $$BEGIN RAISE EXCEPTION 'the %s of a store are kept', TG_TABLE_NAME; END$$;\n"
           "CREATE OR REPLACE TRIGGER period_kept BEFORE DELETE ON period FOR EACH ROW EXECUTE FUNCTION "
           "dorva_kept();\n"
           "CREATE OR REPLACE TRIGGER run_kept BEFORE DELETE ON run FOR EACH ROW EXECUTE FUNCTION "
           "dorva_kept();\n"
           "CREATE OR REPLACE TRIGGER period_kept_whole BEFORE TRUNCATE ON period FOR EACH STATEMENT\n"
           "  EXECUTE FUNCTION dorva_kept();\n"
           "CREATE OR REPLACE TRIGGER run_kept_whole BEFORE TRUNCATE ON run FOR EACH STATEMENT\n"
           "  EXECUTE FUNCTION dorva_kept();\n";
  }

  // Looks the check constraints up in the catalog, so their names need not be known. The block has
  // semicolons inside its dollar quotes and must reach the server unsplit.
  std::string DropChecks(const std::string& name, const std::string& /*remade*/) const override {
    return "DO $$DECLARE c text;\nBEGIN\n  FOR c IN SELECT conname FROM pg_constraint WHERE conrelid = '" +
           name + "'::regclass AND contype = 'c' LOOP\n    EXECUTE 'ALTER TABLE " + name +
           " DROP CONSTRAINT ' || quote_ident(c);\n  END LOOP;\nEND$$;\n";
  }
  // Replaces KeepRows' period_kept so that a period no run refers to can be deleted. Returning OLD
  // lets the delete go on; NULL would silently skip the row. Two functions are needed because a
  // period is matched by its id and its parts by period_id.
  std::string KeepSettledPeriods() const override {
    return "CREATE OR REPLACE FUNCTION dorva_period_kept() RETURNS trigger LANGUAGE plpgsql AS\n"
           "  $$BEGIN\n"
           "    IF EXISTS (SELECT 1 FROM run WHERE run.period_id = OLD.id) THEN\n"
           "      RAISE EXCEPTION 'the settled periods of a store are kept';\n"
           "    END IF;\n"
           "    RETURN OLD;\n"
           "  END$$;\n"
           "CREATE OR REPLACE FUNCTION dorva_part_kept() RETURNS trigger LANGUAGE plpgsql AS\n"
           "  $$BEGIN\n"
           "    IF EXISTS (SELECT 1 FROM run WHERE run.period_id = OLD.period_id) THEN\n"
           "      RAISE EXCEPTION 'the settled periods of a store are kept';\n"
           "    END IF;\n"
           "    RETURN OLD;\n"
           "  END$$;\n"
           "CREATE OR REPLACE TRIGGER period_kept BEFORE DELETE ON period FOR EACH ROW EXECUTE FUNCTION "
           "dorva_period_kept();\n"
           "CREATE TRIGGER loan_kept BEFORE DELETE ON loan FOR EACH ROW EXECUTE FUNCTION dorva_part_kept();\n"
           "CREATE TRIGGER concept_kept BEFORE DELETE ON concept FOR EACH ROW EXECUTE FUNCTION "
           "dorva_part_kept();\n"
           "CREATE TRIGGER variable_kept BEFORE DELETE ON variable FOR EACH ROW EXECUTE FUNCTION "
           "dorva_part_kept();\n"
           "CREATE TRIGGER call_kept BEFORE DELETE OR TRUNCATE ON call FOR EACH STATEMENT EXECUTE FUNCTION "
           "dorva_kept();\n"
           "CREATE TRIGGER call_row_kept BEFORE DELETE OR TRUNCATE ON call_row FOR EACH STATEMENT EXECUTE "
           "FUNCTION dorva_kept();\n"
           "CREATE TRIGGER trace_block_kept BEFORE DELETE OR TRUNCATE ON trace_block FOR EACH STATEMENT "
           "EXECUTE "
           "FUNCTION dorva_kept();\n";
  }

  // Being statement-level, the trigger raises even when the DELETE matches no row.
  std::string KeepRunRows(const std::string& table) const override {
    return "CREATE TRIGGER " + table + "_kept BEFORE DELETE OR TRUNCATE ON " + table +
           " FOR EACH STATEMENT EXECUTE FUNCTION dorva_kept();\n";
  }

  // An explicit format keeps the result independent of the session's DateStyle.
  std::string DateText(const std::string& col) const override { return "to_char(" + col + ", 'YYYY-MM-DD')"; }
};

const Postgres kPostgres{};

}  // namespace

const SqlDialect& kPostgresDialect = kPostgres;

}  // namespace dorva::store
