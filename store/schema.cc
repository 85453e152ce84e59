#include "store/schema.h"

#include "dorva/layout.h"
#include "scenario/scenario.h"
#include "store/call_columns.h"
#include "store/loan_columns.h"
#include "store/result_rows_view.h"

namespace dorva::store {
namespace {

// `checked`: with the scenario's value rules (before version 4; from it
// on dorva's own checks and the period's digest guard the values).
std::string LoanColumnsDdl(const SqlDialect& d, bool checked = true) {
  std::string ddl;
  for (const LoanColumn& c : LoanColumns()) {
    ddl += ",\n  ";
    if (!checked) {
      const char* type = c.field.kind == scenario::FieldKind::kReal    ? d.names.real
                         : c.field.kind == scenario::FieldKind::kWhole ? d.names.int32
                                                                       : d.names.text;
      ddl += c.name + " " + type + (c.field.kind == scenario::FieldKind::kDate ? "" : " NOT NULL");
      continue;
    }
    switch (c.field.kind) {
      case scenario::FieldKind::kText:
        ddl += d.Text(c.name, c.field.width - 1);
        break;
      case scenario::FieldKind::kReal:
        ddl += d.Real(c.name);
        break;
      case scenario::FieldKind::kWhole:
        ddl += d.Whole(c.name);
        break;
      case scenario::FieldKind::kDate:
        ddl += d.Date(c.name, true);
        break;
    }
  }
  return ddl;
}

// "  col <64-bit whole> NOT NULL CHECK (col >= 0)".
std::string Count(const SqlDialect& d, const std::string& col) {
  return "  " + col + " " + d.names.int64 + " NOT NULL CHECK (" + col + " >= 0)";
}
// "  col <small> NOT NULL CHECK (col <range>)".
std::string Small(const SqlDialect& d, const std::string& col, const std::string& range) {
  return "  " + col + " " + d.names.small + " NOT NULL CHECK (" + col + " " + range + "),\n";
}
// The column `col` naming its period or run; `ref` its reference (""
// for none: from version 3 on).
std::string Owner(const SqlDialect& d, const std::string& col, const std::string& ref) {
  return "  " + col + " " + d.names.int64 + " NOT NULL" + ref + ",\n";
}

// The tables that keep loans and what runs left, named `name` (a
// migration may make them under a new name first).
std::string LoanTable(const SqlDialect& d, const std::string& name, const std::string& ref) {
  return "CREATE TABLE " + name + " (\n" + Owner(d, "period_id", ref) + Count(d, "position") +
         LoanColumnsDdl(d) + ",\n  PRIMARY KEY (period_id, position)\n" + d.End(true);
}
// From version 4: without the value checks, nor a reference.
std::string UncheckedLoanTable(const SqlDialect& d, const std::string& name) {
  return "CREATE TABLE " + name + " (\n" + Owner(d, "period_id", "") + Count(d, "position") +
         LoanColumnsDdl(d, false) + ",\n  PRIMARY KEY (period_id, position)\n" + d.End(true);
}
std::string ResultRowTable(const SqlDialect& d, const std::string& name, const std::string& ref) {
  return "CREATE TABLE " + name + " (\n" + Owner(d, "run_id", ref) + Count(d, "position") + ",\n" +
         Count(d, "loan_position") + ",\n  concept " + d.names.text + " NOT NULL CHECK (" +
         d.ByteLength("concept") + " <= " + std::to_string(DORVA_TAB_CPTO_WIDTH - 1) + "),\n  " +
         d.CallReal("amount") + ",\n  PRIMARY KEY (run_id, position)\n" + d.End(true);
}
std::string TraceLineTable(const SqlDialect& d, const std::string& name, const std::string& ref) {
  return "CREATE TABLE " + name + " (\n" + Owner(d, "run_id", ref) + Count(d, "position") + ",\n" +
         Count(d, "loan_position") + ",\n  text " + d.names.text +
         " NOT NULL,\n  PRIMARY KEY (run_id, position)\n" + d.End(true);
}
std::string WriteBackTable(const SqlDialect& d, const std::string& name, const std::string& ref) {
  return "CREATE TABLE " + name + " (\n" + Owner(d, "run_id", ref) + Count(d, "loan_position") +
         ",\n  field " + d.names.text + " NOT NULL CHECK (field IN ('F_Ult_Int', 'Per_I')),\n  before " +
         d.names.text + " NOT NULL,\n  after " + d.names.text +
         " NOT NULL,\n  PRIMARY KEY (run_id, loan_position, field)\n" + d.End(true);
}
// What the module reports of each call (binding version 2); FchFnlInt as
// the date field holds it, which need not be a real date.
std::string CallFactTable(const SqlDialect& d, const std::string& name, const std::string& ref) {
  std::string ddl =
      "CREATE TABLE " + name + " (\n" + Owner(d, "run_id", ref) + Count(d, "loan_position") + ",\n";
  for (const char* col : {"interest", "installment", "capital", "insurance"})
    ddl += "  " + d.CallReal(col) + ",\n";
  return ddl + "  " + d.FactDate("fch_fnl_int") + ",\n" + Small(d, "due", "IN (0, 1)") +
         Small(d, "interest_method", "BETWEEN 0 AND 2") + Small(d, "interest_generated", "IN (0, 1)") +
         Small(d, "installment_bounded", "IN (0, 1)") + Small(d, "capital_concept", "BETWEEN 0 AND 2") +
         Small(d, "insurance_outcome", "BETWEEN 0 AND 7") + Small(d, "write_backs", "BETWEEN 0 AND 3") +
         "  PRIMARY KEY (run_id, loan_position)\n" + d.End(true);
}

std::string Step1(const SqlDialect& d) {
  const std::string text = d.names.text;
  std::string run = "CREATE TABLE run (\n  id " + std::string(d.names.key) + ",\n" +
                    Owner(d, "period_id", " REFERENCES period (id)") + "  status " + text +
                    " NOT NULL CHECK (status IN ('settled', 'replaced')),\n";
  for (const char* col : {"started", "ended", "dorva_version", "library_version", "os_user"})
    run += "  " + std::string(col) + " " + text + " NOT NULL,\n";
  for (const char* col : {"loans", "rows", "trace_lines"}) run += Count(d, col) + ",\n";
  run += "  replaced_by " + std::string(d.names.int64) + " REFERENCES run (id)\n" + d.End(false);
  const std::string period_ref = " REFERENCES period (id)";
  const std::string run_ref = " REFERENCES run (id)";
  return "CREATE TABLE schema_version (\n  one " + std::string(d.names.int32) +
         " PRIMARY KEY CHECK (one = 1),\n  version " + d.names.int32 + " NOT NULL CHECK (version > 0)\n" +
         d.End(false) + "CREATE TABLE period (\n  id " + d.names.key + ",\n  " + d.Date("f_ini", false) +
         " UNIQUE,\n  " + d.Date("f_fin", false) + ",\n  " + d.Real("dias_p") + ",\n  " + d.Real("fac_seg") +
         ",\n  " + d.Real("div_seg") + ",\n  CHECK (f_fin >= f_ini)\n" + d.End(false) +
         "CREATE TABLE concept (\n" + Owner(d, "period_id", period_ref) + Count(d, "position") + ",\n  " +
         d.Text("code", scenario::kConceptCodeLength) + ",\n  PRIMARY KEY (period_id, position)\n" +
         d.End(true) + "CREATE TABLE variable (\n" + Owner(d, "period_id", period_ref) +
         Count(d, "position") + ",\n  " + d.Text("name", 0) + ",\n  " +
         d.Text("concept", scenario::kConceptCodeLength) + ",\n  " + d.Text("value", 0) +
         ",\n  PRIMARY KEY (period_id, position)\n" + d.End(true) + LoanTable(d, "loan", period_ref) + run +
         "CREATE UNIQUE INDEX run_settled ON run (period_id) WHERE status = 'settled';\n" +
         ResultRowTable(d, "result_row", run_ref) + TraceLineTable(d, "trace_line", run_ref) +
         WriteBackTable(d, "write_back", run_ref) + kResultRowsView;
}

// Version 3: the loans and what runs left no longer name their period or
// run by a foreign key, which cost a look-up in the parent table for every
// row written. Periods and runs are never deleted (the triggers refuse
// it), and every row of a run is written in the transaction that makes its
// run.
std::string Step3(const SqlDialect& d) {
  const struct {
    const char* name;
    const char* column;
    std::string (*make)(const SqlDialect&, const std::string&, const std::string&);
  } tables[] = {{"loan", "period_id", LoanTable},
                {"result_row", "run_id", ResultRowTable},
                {"trace_line", "run_id", TraceLineTable},
                {"write_back", "run_id", WriteBackTable},
                {"call_fact", "run_id", CallFactTable}};
  // The view joins the tables a remaking drops.
  std::string sql = d.RemakesTables() ? "DROP VIEW result_rows;\n" : "";
  for (const auto& t : tables) {
    const std::string name = t.name;
    sql += d.DropReference(name, t.column, d.RemakesTables() ? t.make(d, name + "_v3", "") : "");
  }
  if (d.RemakesTables()) sql += kResultRowsView;
  return sql + d.KeepRows();
}

// Version 4: the record. Runs are kept whole when replaced and sealed,
// periods digested and their import recorded, the gaps an import was told
// to skip, the periods withdrawn, the database role, the store's
// settings; and what runs leave in the shape it is read in: one row per
// call with its first rows, write-backs and facts as columns, the trace
// in compressed blocks, the loans indexed by employee. The rows of the
// tables it replaces are moved by the migration (sql_store.cc) between
// this step's tables and its views.
std::string Step4(const SqlDialect& d) {
  const std::string text = d.names.text;
  const std::string real = d.names.real;
  // The loans' value checks go: they repeat what dorva checks of a
  // scenario before it is imported, and the period's digest now guards
  // every stored value (the view that joins the loans goes with a remade
  // table, and is made again by RecordViews).
  std::string sql = d.RemakesTables() ? "DROP VIEW result_rows;\n" : "";
  sql += d.DropChecks("loan", d.RemakesTables() ? UncheckedLoanTable(d, "loan_v4") : "");
  sql += "CREATE TABLE setting (\n  name " + text + " PRIMARY KEY,\n  value " + text + " NOT NULL\n" +
         d.End(false) + "INSERT INTO setting (name, value) VALUES ('currency_digits', '2');\n";
  for (const char* col : {"skipped", "imported", "os_user", "db_role", "dorva_version", "digest"})
    sql += "ALTER TABLE period ADD COLUMN " + std::string(col) + " " + text + " NOT NULL DEFAULT '';\n";
  sql += "ALTER TABLE period ADD COLUMN loans_digest " + text + " NOT NULL DEFAULT '';\n";
  for (const char* col : {"db_role", "note", "totals", "sections", "seal", "final_installment"})
    sql += "ALTER TABLE run ADD COLUMN " + std::string(col) + " " + text + " NOT NULL DEFAULT '';\n";
  sql += "CREATE TABLE withdrawn (\n  id " + std::string(d.names.key) + ",\n";
  for (const char* col : {"f_ini", "f_fin"}) sql += "  " + std::string(col) + " " + text + " NOT NULL,\n";
  sql += Count(d, "loans") + ",\n";
  for (const char* col : {"digest", "withdrawn", "os_user", "db_role", "dorva_version"})
    sql += "  " + std::string(col) + " " + text + " NOT NULL,\n";
  sql.resize(sql.size() - 2);
  sql += "\n" + d.End(false);

  sql += "CREATE TABLE call (\n" + Owner(d, "run_id", "") + Count(d, "loan_position") + ",\n" +
         Count(d, "first_row") + ",\n" + Count(d, "rows") + ",\n";
  for (int k = 1; k <= kCallRows; ++k) {
    const std::string n = std::to_string(k);
    sql.append("  concept_").append(n).append(" ").append(text).append(",\n  amount_").append(n).append(" ");
    sql.append(real).append(",\n");
  }
  sql += Count(d, "trace_lines") + ",\n";
  for (const char* col : {"f_ult_int_before", "f_ult_int_after", "per_i_before", "per_i_after"})
    sql += "  " + std::string(col) + " " + text + ",\n";
  for (const char* col : {"interest", "installment", "capital", "insurance"})
    sql += "  " + std::string(col) + " " + real + ",\n";
  sql += "  fch_fnl_int " + text + ",\n";
  for (const char* col : {"due", "interest_method", "interest_generated", "installment_bounded",
                          "capital_concept", "insurance_outcome", "write_backs"})
    sql += "  " + std::string(col) + " " + d.names.small + ",\n";
  // The host's final-installment rule, where it lowered the installment:
  // the payroll's and the one the call was made with.
  for (const char* col : {"installment_given", "installment_used"})
    sql += "  " + std::string(col) + " " + real + ",\n";
  sql += "  PRIMARY KEY (run_id, loan_position)\n" + d.End(true);
  sql += "CREATE TABLE call_row (\n" + Owner(d, "run_id", "") + Count(d, "position") + ",\n" +
         Count(d, "loan_position") + ",\n  concept " + text + " NOT NULL,\n  amount " + real +
         ",\n  PRIMARY KEY (run_id, position)\n" + d.End(true);
  sql += "CREATE TABLE trace_block (\n" + Owner(d, "run_id", "") + Count(d, "block") + ",\n" +
         Count(d, "first_loan") + ",\n" + Count(d, "loans") + ",\n" + Count(d, "lines") + ",\n" +
         Count(d, "bytes") + ",\n  data " + d.names.blob + " NOT NULL,\n  PRIMARY KEY (run_id, block)\n" +
         d.End(true);
  // The numbers of a call's rows kept in its columns, which the views join.
  sql += "CREATE TABLE row_slot (\n  n " + std::string(d.names.int32) + " PRIMARY KEY\n" + d.End(false);
  for (int k = 1; k <= kCallRows; ++k)
    sql += "INSERT INTO row_slot (n) VALUES (" + std::to_string(k) + ");\n";
  return sql +
         "CREATE INDEX loan_employee ON loan (empleado, prestamo);\n"
         "CREATE INDEX run_period ON run (period_id);\n"
         "CREATE INDEX call_lowered ON call (run_id, loan_position) WHERE installment_used IS NOT NULL;\n" +
         d.KeepSettledPeriods();
}

// Version 5: the loans a run was asked to explain (`--explain`, as
// given, in order) and, for each loan that matched, the trace lines of its
// call made with the trace on, compressed as a trace block: apart from the
// data's own trace, which stays as the run would have written it without.
std::string Step5(const SqlDialect& d) {
  const std::string text = d.names.text;
  return "CREATE TABLE explain_asked (\n" + Owner(d, "run_id", "") + Count(d, "position") + ",\n  employee " +
         text + " NOT NULL,\n  loan " + text + " NOT NULL,\n  PRIMARY KEY (run_id, position)\n" +
         d.End(true) + "CREATE TABLE explained_trace (\n" + Owner(d, "run_id", "") +
         Count(d, "loan_position") + ",\n" + Count(d, "lines") + ",\n" + Count(d, "bytes") + ",\n  data " +
         d.names.blob + " NOT NULL,\n  PRIMARY KEY (run_id, loan_position)\n" + d.End(true) +
         d.KeepRunRows("explain_asked") + d.KeepRunRows("explained_trace");
}

}  // namespace

std::string RecordViews(const SqlDialect& /*d*/) {
  // A call's k-th row, for k of row_slot up to its count of rows. Each view
  // is one UNION ALL of plain joins, so that a query's condition (a run, an
  // employee) reaches the keys and indexes of each part.
  std::string concept_of = "CASE k.n", amount_of = "CASE k.n";
  for (int k = 1; k <= kCallRows; ++k) {
    const std::string n = std::to_string(k);
    const char* when = k < kCallRows ? " WHEN " : " ELSE ";
    concept_of.append(when).append(k < kCallRows ? n + " THEN " : "").append("c.concept_").append(n);
    amount_of.append(when).append(k < kCallRows ? n + " THEN " : "").append("c.amount_").append(n);
  }
  concept_of += " END AS concept";
  amount_of += " END AS amount";
  const std::string calls = "  SELECT c.run_id, c.first_row + k.n - 1 AS position, c.loan_position, ";
  return "DROP VIEW IF EXISTS result_rows;\n"
         "DROP TABLE result_row;\nDROP TABLE trace_line;\nDROP TABLE write_back;\nDROP TABLE call_fact;\n"
         "CREATE VIEW result_row AS\n" +
         calls + concept_of + ",\n         " + amount_of +
         "\n  FROM call c JOIN row_slot k ON k.n <= c.rows\n"
         "  UNION ALL\n"
         "  SELECT run_id, position, loan_position, concept, amount FROM call_row;\n"
         "CREATE VIEW result_rows AS\n" +
         calls + "l.empleado AS employee, l.prestamo AS loan,\n         " + concept_of + ",\n         " +
         amount_of +
         "\n  FROM loan l JOIN run ON run.period_id = l.period_id\n"
         "  JOIN call c ON c.run_id = run.id AND c.loan_position = l.position\n"
         "  JOIN row_slot k ON k.n <= c.rows\n"
         "  UNION ALL\n"
         "  SELECT r.run_id, r.position, r.loan_position, l.empleado, l.prestamo, r.concept, r.amount\n"
         "  FROM call_row r JOIN run ON run.id = r.run_id\n"
         "  JOIN loan l ON l.period_id = run.period_id AND l.position = r.loan_position;\n"
         "CREATE VIEW write_back AS\n"
         "  SELECT run_id, loan_position, 'F_Ult_Int' AS field, f_ult_int_before AS before, f_ult_int_after "
         "AS after\n"
         "  FROM call WHERE f_ult_int_after IS NOT NULL\n"
         "  UNION ALL\n"
         "  SELECT run_id, loan_position, 'Per_I', per_i_before, per_i_after FROM call WHERE per_i_after IS "
         "NOT NULL;\n"
         "CREATE VIEW call_fact AS\n"
         "  SELECT run_id, loan_position, interest, installment, capital, insurance, fch_fnl_int, due,\n"
         "         interest_method, interest_generated, installment_bounded, capital_concept,\n"
         "         insurance_outcome, write_backs\n"
         "  FROM call WHERE due IS NOT NULL;\n";
}

std::string SchemaStep(const SqlDialect& d, int version) {
  switch (version) {
    case 1:
      return Step1(d);
    case 2:
      return CallFactTable(d, "call_fact", " REFERENCES run (id)");
    case 3:
      return Step3(d);
    case 4:
      return Step4(d);
    case 5:
      return Step5(d);
    default:
      return {};
  }
}

}  // namespace dorva::store
