/*
 * Builds the SQL that creates a store's tables and carries them from version to version. Small
 * helpers turn a column name and its limits into a column with its check, so the loan table
 * follows LoanColumns and the database itself refuses values outside those limits. A step is one
 * string of several statements, to be sent whole and in order inside a transaction. A store that
 * has passed a step does not run it again, so a change to the tables needs a new step rather than
 * an edit to an old one.
 */
#include "store/postgres_schema.h"

#include "dorva/layout.h"
#include "store/loan_columns.h"
#include "store/result_rows_view.h"

namespace dorva::store {
namespace {

// The scenario's rules in PostgreSQL's types: a text of at most `bytes`
// bytes (0: any length) and no control character; a date of the years 1
// to 9999; a whole of 32 bits (integer); a finite real.
std::string Text(const std::string& col, std::size_t bytes) {
  // The zero byte is missing from the range because PostgreSQL text cannot hold one. The double
  // backslashes reach the server as single ones, for its regular expressions to read.
  std::string check = col + " !~ '[\\x01-\\x1f\\x7f]'";
  // Counted in bytes, not characters: a limit of 5 on a column named code gives octet_length(code)
  // <= 5, and an accented letter in UTF-8 uses two of them.
  if (bytes > 0) check = "octet_length(" + col + ") <= " + std::to_string(bytes) + " AND " + check;
  return col + " text NOT NULL CHECK (" + check + ")";
}
// The bounds also shut out PostgreSQL's infinite dates. A NULL passes the check, since a check
// that yields unknown does not fail.
std::string Date(const std::string& col, bool nullable) {
  return col + " date" + (nullable ? "" : " NOT NULL") + " CHECK (" + col +
         " BETWEEN '0001-01-01' AND '9999-12-31')";
}
std::string Whole(const std::string& col) { return col + " integer NOT NULL"; }
std::string Real(const std::string& col) {
  // Unlike IEEE comparison, PostgreSQL treats NaN as equal to itself, so the list does catch it.
  return col + " double precision NOT NULL CHECK (" + col + " NOT IN ('NaN', 'Infinity', '-Infinity'))";
}

std::string LoanColumnsDdl() {
  std::string ddl;
  for (const LoanColumn& c : LoanColumns()) {
    ddl += ",\n  ";
    switch (c.field.kind) {
      case scenario::FieldKind::kText:
        // One byte less than the field's width: a width of 11 allows 10 bytes.
        ddl += Text(c.name, c.field.width - 1);
        break;
      case scenario::FieldKind::kReal:
        ddl += Real(c.name);
        break;
      case scenario::FieldKind::kWhole:
        ddl += Whole(c.name);
        break;
      case scenario::FieldKind::kDate:
        ddl += Date(c.name, true);
        break;
    }
  }
  return ddl;
}

// Parents come before the tables that refer to them. schema_version can hold a single row, since
// its key must be 1. The index run_settled allows one settled run a period beside any number of
// replaced ones, so an old run must be marked replaced before a new one is inserted. The texts of
// a run may be empty, as its row is made before its outcome is known; result amounts, unlike a
// scenario's reals, may be NaN or infinite.
std::string Step1() {
  return "CREATE TABLE schema_version (\n"
         "  one integer PRIMARY KEY CHECK (one = 1),\n"
         "  version integer NOT NULL CHECK (version > 0)\n"
         ");\n"
         "CREATE TABLE period (\n"
         "  id bigserial PRIMARY KEY,\n  " +
         Date("f_ini", false) + " UNIQUE,\n  " + Date("f_fin", false) + ",\n  " + Real("dias_p") + ",\n  " +
         Real("fac_seg") + ",\n  " + Real("div_seg") +
         ",\n  CHECK (f_fin >= f_ini)\n"
         ");\n"
         "CREATE TABLE concept (\n"
         "  period_id bigint NOT NULL REFERENCES period (id),\n"
         "  position bigint NOT NULL CHECK (position >= 0),\n  " +
         Text("code", scenario::kConceptCodeLength) +
         ",\n  PRIMARY KEY (period_id, position)\n"
         ");\n"
         "CREATE TABLE variable (\n"
         "  period_id bigint NOT NULL REFERENCES period (id),\n"
         "  position bigint NOT NULL CHECK (position >= 0),\n  " +
         Text("name", 0) + ",\n  " + Text("concept", scenario::kConceptCodeLength) + ",\n  " +
         Text("value", 0) +
         ",\n  PRIMARY KEY (period_id, position)\n"
         ");\n"
         "CREATE TABLE loan (\n"
         "  period_id bigint NOT NULL REFERENCES period (id),\n"
         "  position bigint NOT NULL CHECK (position >= 0)" +
         LoanColumnsDdl() +
         ",\n  PRIMARY KEY (period_id, position)\n"
         ");\n"
         "CREATE TABLE run (\n"
         "  id bigserial PRIMARY KEY,\n"
         "  period_id bigint NOT NULL REFERENCES period (id),\n"
         "  status text NOT NULL CHECK (status IN ('settled', 'replaced')),\n"
         "  started text NOT NULL,\n"
         "  ended text NOT NULL,\n"
         "  dorva_version text NOT NULL,\n"
         "  library_version text NOT NULL,\n"
         "  os_user text NOT NULL,\n"
         "  loans bigint NOT NULL CHECK (loans >= 0),\n"
         "  rows bigint NOT NULL CHECK (rows >= 0),\n"
         "  trace_lines bigint NOT NULL CHECK (trace_lines >= 0),\n"
         "  replaced_by bigint REFERENCES run (id)\n"
         ");\n"
         "CREATE UNIQUE INDEX run_settled ON run (period_id) WHERE status = 'settled';\n"
         "CREATE TABLE result_row (\n"
         "  run_id bigint NOT NULL REFERENCES run (id),\n"
         "  position bigint NOT NULL CHECK (position >= 0),\n"
         "  loan_position bigint NOT NULL CHECK (loan_position >= 0),\n"
         "  concept text NOT NULL CHECK (octet_length(concept) <= " +
         std::to_string(DORVA_TAB_CPTO_WIDTH - 1) +
         "),\n"
         "  amount double precision NOT NULL,\n"
         "  PRIMARY KEY (run_id, position)\n"
         ");\n"
         "CREATE TABLE trace_line (\n"
         "  run_id bigint NOT NULL REFERENCES run (id),\n"
         "  position bigint NOT NULL CHECK (position >= 0),\n"
         "  loan_position bigint NOT NULL CHECK (loan_position >= 0),\n"
         "  text text NOT NULL,\n"
         "  PRIMARY KEY (run_id, position)\n"
         ");\n"
         "CREATE TABLE write_back (\n"
         "  run_id bigint NOT NULL REFERENCES run (id),\n"
         "  loan_position bigint NOT NULL CHECK (loan_position >= 0),\n"
         "  field text NOT NULL CHECK (field IN ('F_Ult_Int', 'Per_I')),\n"
         "  before text NOT NULL,\n"
         "  after text NOT NULL,\n"
         "  PRIMARY KEY (run_id, loan_position, field)\n"
         ");\n" +
         kResultRowsView;
}

// fch_fnl_int is text, not a date, and may be NULL: its pattern takes a year of 4 or 5 digits and
// a month and day of 2 or 3, so 20240-130-200 is accepted although no calendar has it. The small
// columns are bounded to 0 to 7 or less, which fits the unsigned char they are read back into.
std::string Step2() {
  return "CREATE TABLE call_fact (\n"
         "  run_id bigint NOT NULL REFERENCES run (id),\n"
         "  loan_position bigint NOT NULL CHECK (loan_position >= 0),\n"
         "  interest double precision NOT NULL,\n"
         "  installment double precision NOT NULL,\n"
         "  capital double precision NOT NULL,\n"
         "  insurance double precision NOT NULL,\n"
         "  fch_fnl_int text CHECK (fch_fnl_int ~ '^[0-9]{4,5}-[0-9]{2,3}-[0-9]{2,3}$'),\n"
         "  due smallint NOT NULL CHECK (due IN (0, 1)),\n"
         "  interest_method smallint NOT NULL CHECK (interest_method BETWEEN 0 AND 2),\n"
         "  interest_generated smallint NOT NULL CHECK (interest_generated IN (0, 1)),\n"
         "  installment_bounded smallint NOT NULL CHECK (installment_bounded IN (0, 1)),\n"
         "  capital_concept smallint NOT NULL CHECK (capital_concept BETWEEN 0 AND 2),\n"
         "  insurance_outcome smallint NOT NULL CHECK (insurance_outcome BETWEEN 0 AND 7),\n"
         "  write_backs smallint NOT NULL CHECK (write_backs BETWEEN 0 AND 3),\n"
         "  PRIMARY KEY (run_id, loan_position)\n"
         ");\n";
}

// Version 3: the loans and what runs left no longer name their period or
// run by a foreign key, whose check cost a query of the parent table for
// every row written (two thirds of the time of a run's COPY). Periods and
// runs are never deleted (the triggers refuse it), and every row of a run
// is written in the transaction that makes its run.
std::string Step3() {
  // The constraint names are those PostgreSQL gives to unnamed foreign keys. Row triggers do not
  // fire on TRUNCATE, hence the second, statement-level pair. The function body holds semicolons
  // inside its dollar quotes, so cutting the step at semicolons would break it.
  return "ALTER TABLE loan DROP CONSTRAINT IF EXISTS loan_period_id_fkey;\n"
         "ALTER TABLE result_row DROP CONSTRAINT IF EXISTS result_row_run_id_fkey;\n"
         "ALTER TABLE trace_line DROP CONSTRAINT IF EXISTS trace_line_run_id_fkey;\n"
         "ALTER TABLE write_back DROP CONSTRAINT IF EXISTS write_back_run_id_fkey;\n"
         "ALTER TABLE call_fact DROP CONSTRAINT IF EXISTS call_fact_run_id_fkey;\n"
         "CREATE OR REPLACE FUNCTION dorva_kept() RETURNS trigger LANGUAGE plpgsql AS\n"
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

}  // namespace

std::string PostgresSchemaStep(int version) {
  switch (version) {
    case 1:
      return Step1();
    case 2:
      return Step2();
    case 3:
      return Step3();
    default:
      // An unknown step is an empty string, which the store's Exec reports as a failure, as an
      // empty query is neither a command nor a set of rows.
      return {};
  }
}

}  // namespace dorva::store
