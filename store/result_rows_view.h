// result_rows_view.h: the view of a run's result rows with the employee
// and loan of the call that posted them, the same statement in the SQLite
// and the PostgreSQL schema (schema.cc).
#ifndef DORVA_STORE_RESULT_ROWS_VIEW_H_
#define DORVA_STORE_RESULT_ROWS_VIEW_H_

namespace dorva::store {

inline constexpr char kResultRowsView[] =
    "CREATE VIEW result_rows AS\n"
    "  SELECT r.run_id, r.position, r.loan_position, l.empleado AS employee, l.prestamo AS loan, "
    "r.concept,\n"
    "         r.amount\n"
    "  FROM result_row r JOIN run ON run.id = r.run_id\n"
    "  JOIN loan l ON l.period_id = run.period_id AND l.position = r.loan_position;\n";

}  // namespace dorva::store

#endif  // DORVA_STORE_RESULT_ROWS_VIEW_H_
