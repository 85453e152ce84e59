#include "store/sqlite_schema.h"

#include "dorva/layout.h"
#include "store/loan_columns.h"
#include "store/result_rows_view.h"

namespace dorva::store {
namespace {

// The scenario's rules as SQL. A text: at most `bytes` bytes, no control
// character. A date: "YYYY-MM-DD" of a real day from 0001-01-01 on
// (date() gives back the same text for a real day only). A whole: signed 32
// bits. A real: finite (SQLite keeps NaN as NULL, caught by NOT NULL).
// A text of any length (a variable's name and value) is given 0 bytes.
std::string Text(const std::string& col, std::size_t bytes) {
  std::string check = col + " NOT GLOB '*[' || char(1) || '-' || char(31) || char(127) || ']*'";
  if (bytes > 0) check = "length(CAST(" + col + " AS BLOB)) <= " + std::to_string(bytes) + " AND " + check;
  return col + " TEXT NOT NULL CHECK (" + check + ")";
}
std::string Date(const std::string& col, bool nullable) {
  return col + " TEXT" + (nullable ? "" : " NOT NULL") + " CHECK (" + col + " >= '0001-01-01' AND date(" +
         col + ") IS " + col + ")";
}
std::string Whole(const std::string& col) {
  return col + " INTEGER NOT NULL CHECK (" + col + " BETWEEN -2147483648 AND 2147483647)";
}
std::string Real(const std::string& col) {
  return col + " REAL NOT NULL CHECK (" + col +
         " BETWEEN -1.7976931348623157e308 AND 1.7976931348623157e308)";
}

std::string LoanColumnsDdl() {
  std::string ddl;
  for (const LoanColumn& c : LoanColumns()) {
    ddl += ",\n  ";
    switch (c.field.kind) {
      case scenario::FieldKind::kText:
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

// The tables that keep loans and what runs left, named `name` (a
// migration makes them under a new name first); `ref` is the column's
// reference to its period or run ("" for none: from version 3 on).
std::string LoanTable(const std::string& name, const std::string& ref) {
  return "CREATE TABLE " + name +
         " (\n"
         "  period_id INTEGER NOT NULL" +
         ref +
         ",\n"
         "  position INTEGER NOT NULL CHECK (position >= 0)" +
         LoanColumnsDdl() +
         ",\n  PRIMARY KEY (period_id, position)\n"
         ") STRICT, WITHOUT ROWID;\n";
}
std::string ResultRowTable(const std::string& name, const std::string& ref) {
  return "CREATE TABLE " + name + " (\n  run_id INTEGER NOT NULL" + ref +
         ",\n"
         "  position INTEGER NOT NULL CHECK (position >= 0),\n"
         "  loan_position INTEGER NOT NULL CHECK (loan_position >= 0),\n"
         "  concept TEXT NOT NULL CHECK (length(CAST(concept AS BLOB)) <= " +
         std::to_string(DORVA_TAB_CPTO_WIDTH - 1) +
         "),\n"
         "  amount REAL,\n"
         "  PRIMARY KEY (run_id, position)\n"
         ") STRICT, WITHOUT ROWID;\n";
}
std::string TraceLineTable(const std::string& name, const std::string& ref) {
  return "CREATE TABLE " + name + " (\n  run_id INTEGER NOT NULL" + ref +
         ",\n"
         "  position INTEGER NOT NULL CHECK (position >= 0),\n"
         "  loan_position INTEGER NOT NULL CHECK (loan_position >= 0),\n"
         "  text TEXT NOT NULL,\n"
         "  PRIMARY KEY (run_id, position)\n"
         ") STRICT, WITHOUT ROWID;\n";
}
std::string WriteBackTable(const std::string& name, const std::string& ref) {
  return "CREATE TABLE " + name + " (\n  run_id INTEGER NOT NULL" + ref +
         ",\n"
         "  loan_position INTEGER NOT NULL CHECK (loan_position >= 0),\n"
         "  field TEXT NOT NULL CHECK (field IN ('F_Ult_Int', 'Per_I')),\n"
         "  before TEXT NOT NULL,\n"
         "  after TEXT NOT NULL,\n"
         "  PRIMARY KEY (run_id, loan_position, field)\n"
         ") STRICT, WITHOUT ROWID;\n";
}
// What the module reports of each call (binding version 2). A real that
// is not a number is kept as NULL; FchFnlInt as the date field holds it,
// which need not be a real date.
std::string CallFactTable(const std::string& name, const std::string& ref) {
  return "CREATE TABLE " + name + " (\n  run_id INTEGER NOT NULL" + ref +
         ",\n"
         "  loan_position INTEGER NOT NULL CHECK (loan_position >= 0),\n"
         "  interest REAL,\n"
         "  installment REAL,\n"
         "  capital REAL,\n"
         "  insurance REAL,\n"
         "  fch_fnl_int TEXT CHECK (fch_fnl_int GLOB '[0-9]*-[0-9]*-[0-9]*'),\n"
         "  due INTEGER NOT NULL CHECK (due IN (0, 1)),\n"
         "  interest_method INTEGER NOT NULL CHECK (interest_method BETWEEN 0 AND 2),\n"
         "  interest_generated INTEGER NOT NULL CHECK (interest_generated IN (0, 1)),\n"
         "  installment_bounded INTEGER NOT NULL CHECK (installment_bounded IN (0, 1)),\n"
         "  capital_concept INTEGER NOT NULL CHECK (capital_concept BETWEEN 0 AND 2),\n"
         "  insurance_outcome INTEGER NOT NULL CHECK (insurance_outcome BETWEEN 0 AND 7),\n"
         "  write_backs INTEGER NOT NULL CHECK (write_backs BETWEEN 0 AND 3),\n"
         "  PRIMARY KEY (run_id, loan_position)\n"
         ") STRICT, WITHOUT ROWID;\n";
}
std::string RunTables(const std::string& ref) {
  return ResultRowTable("result_row", ref) + TraceLineTable("trace_line", ref) +
         WriteBackTable("write_back", ref);
}

std::string Step1() {
  return "CREATE TABLE schema_version (\n"
         "  one INTEGER PRIMARY KEY CHECK (one = 1),\n"
         "  version INTEGER NOT NULL CHECK (version > 0)\n"
         ") STRICT;\n"
         "CREATE TABLE period (\n"
         "  id INTEGER PRIMARY KEY,\n  " +
         Date("f_ini", false) + " UNIQUE,\n  " + Date("f_fin", false) + ",\n  " + Real("dias_p") + ",\n  " +
         Real("fac_seg") + ",\n  " + Real("div_seg") +
         ",\n  CHECK (f_fin >= f_ini)\n"
         ") STRICT;\n"
         "CREATE TABLE concept (\n"
         "  period_id INTEGER NOT NULL REFERENCES period (id),\n"
         "  position INTEGER NOT NULL CHECK (position >= 0),\n  " +
         Text("code", scenario::kConceptCodeLength) +
         ",\n  PRIMARY KEY (period_id, position)\n"
         ") STRICT, WITHOUT ROWID;\n"
         "CREATE TABLE variable (\n"
         "  period_id INTEGER NOT NULL REFERENCES period (id),\n"
         "  position INTEGER NOT NULL CHECK (position >= 0),\n  " +
         Text("name", 0) + ",\n  " + Text("concept", scenario::kConceptCodeLength) + ",\n  " +
         Text("value", 0) +
         ",\n  PRIMARY KEY (period_id, position)\n"
         ") STRICT, WITHOUT ROWID;\n" +
         LoanTable("loan", " REFERENCES period (id)") +
         "CREATE TABLE run (\n"
         "  id INTEGER PRIMARY KEY,\n"
         "  period_id INTEGER NOT NULL REFERENCES period (id),\n"
         "  status TEXT NOT NULL CHECK (status IN ('settled', 'replaced')),\n"
         "  started TEXT NOT NULL,\n"
         "  ended TEXT NOT NULL,\n"
         "  dorva_version TEXT NOT NULL,\n"
         "  library_version TEXT NOT NULL,\n"
         "  os_user TEXT NOT NULL,\n"
         "  loans INTEGER NOT NULL CHECK (loans >= 0),\n"
         "  rows INTEGER NOT NULL CHECK (rows >= 0),\n"
         "  trace_lines INTEGER NOT NULL CHECK (trace_lines >= 0),\n"
         "  replaced_by INTEGER REFERENCES run (id)\n"
         ") STRICT;\n"
         "CREATE UNIQUE INDEX run_settled ON run (period_id) WHERE status = 'settled';\n" +
         RunTables(" REFERENCES run (id)") + kResultRowsView;
}

// Version 2: the call facts.
std::string Step2() { return CallFactTable("call_fact", " REFERENCES run (id)"); }

// Version 3: the loans and what runs left no longer name their period or
// run by a foreign key, which cost a look-up in the parent table for every
// row written; the tables are made again without it and their rows copied.
// Periods and runs are never deleted (the triggers refuse it), and every
// row of a run is written in the transaction that makes its run.
std::string Step3() {
  std::string sql = "DROP VIEW result_rows;\n";
  const struct {
    const char* name;
    std::string (*make)(const std::string&, const std::string&);
  } tables[] = {{"loan", LoanTable},
                {"result_row", ResultRowTable},
                {"trace_line", TraceLineTable},
                {"write_back", WriteBackTable},
                {"call_fact", CallFactTable}};
  for (const auto& t : tables) {
    const std::string name = t.name;
    sql += t.make(name + "_v3", "");
    sql.append("INSERT INTO ").append(name).append("_v3 SELECT * FROM ").append(name).append(";\n");
    sql.append("DROP TABLE ").append(name).append(";\n");
    sql.append("ALTER TABLE ").append(name).append("_v3 RENAME TO ").append(name).append(";\n");
  }
  return sql + kResultRowsView +
         "CREATE TRIGGER IF NOT EXISTS period_kept BEFORE DELETE ON period\n"
         "  BEGIN SELECT RAISE(ABORT, 'the periods of a store are kept'); END;\n"
         "CREATE TRIGGER IF NOT EXISTS run_kept BEFORE DELETE ON run\n"
         "  BEGIN SELECT RAISE(ABORT, 'the runs of a store are kept'); END;\n";
}

}  // namespace

std::string SqliteSchemaStep(int version) {
  switch (version) {
    case 1:
      return Step1();
    case 2:
      return Step2();
    case 3:
      return Step3();
    default:
      return {};
  }
}

}  // namespace dorva::store
