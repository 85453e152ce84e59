#include "store/schema.h"

#include "dorva/layout.h"
#include "scenario/scenario.h"
#include "store/loan_columns.h"
#include "store/result_rows_view.h"

namespace dorva::store {
namespace {

std::string LoanColumnsDdl(const SqlDialect& d) {
  std::string ddl;
  for (const LoanColumn& c : LoanColumns()) {
    ddl += ",\n  ";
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

}  // namespace

std::string SchemaStep(const SqlDialect& d, int version) {
  switch (version) {
    case 1:
      return Step1(d);
    case 2:
      return CallFactTable(d, "call_fact", " REFERENCES run (id)");
    case 3:
      return Step3(d);
    default:
      return {};
  }
}

}  // namespace dorva::store
