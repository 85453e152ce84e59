// call_columns.h: a call as a row of the store's `call` table: its first
// rows, its count of trace lines, its write-backs and its facts as
// columns, the rows beyond the fourth in `call_row`; written into a table
// writer's blocks, read back from a result row of any backend. Callable
// from any thread, each on its own rows.
#ifndef DORVA_STORE_CALL_COLUMNS_H_
#define DORVA_STORE_CALL_COLUMNS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dorva/dorva.h"
#include "run/run_results.h"
#include "store/sql_backend.h"
#include "store/table_rows.h"

namespace dorva::store {

// The rows a call keeps in its own columns.
inline constexpr int kCallRows = 4;

// "run_id, loan_position, first_row, rows, concept_1, amount_1, ...,
// write_backs": the columns in table order, and how many.
const std::string& CallColumnList();
int CallColumnCount();

// Appends the call of `outcome` to `calls` and its rows beyond the
// fourth to `more` ("call_row (run_id, position, loan_position, concept,
// amount)"); `first_row` is the run's position of its first row.
void AppendCall(TableRows& calls, TableRows& more, std::int64_t run_id, std::int64_t first_row,
                std::int64_t trace_lines, const run::LoanOutcome& outcome);

// A call read back: what the run left of one loan.
struct StoredCall {
  std::int64_t loan = 0;
  std::int64_t first_row = 0;
  std::int64_t trace_lines = 0;
  std::vector<run::PostedRow> rows;         // its first rows (the rest from call_row)
  std::int64_t rows_total = 0;              // all its rows, in call_row too
  std::vector<run::WriteBack> write_backs;  // fields are static texts: F_Ult_Int, Per_I
  std::optional<dorva_call_facts> facts;
  std::optional<run::FinalInstallment> final_installment;  // only with facts
};

// The columns of CallColumnList from `first` on (without run_id) into
// `call`; false names the column whose value does not read in `bad`.
bool DecodeCall(const SqlRow& row, int first, StoredCall& call, std::string& bad);

}  // namespace dorva::store

#endif  // DORVA_STORE_CALL_COLUMNS_H_
