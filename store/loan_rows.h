// loan_rows.h: a loan as a row of the store's loan table, in LoanColumns
// order: written into a table writer's block, read back from a result row
// of any backend. Callable from any thread, each on its own rows.
#ifndef DORVA_STORE_LOAN_ROWS_H_
#define DORVA_STORE_LOAN_ROWS_H_

#include <string>

#include "scenario/scenario.h"
#include "store/sql_backend.h"
#include "store/table_rows.h"

namespace dorva::store {

// Appends the loan's columns (no date: NULL; a date: "YYYY-MM-DD").
void AppendLoan(TableRows& rows, const scenario::LoanImage& loan);

// Columns `first` onwards of `row` into `loan`, which is blank before.
// False names the column whose value the store's checks should have kept
// out in `bad`.
bool DecodeLoan(const SqlRow& row, int first, scenario::LoanImage& loan, std::string& bad);

// The failure of a loan at `position` whose column `column` holds such a
// value.
Failure BadLoan(const std::string& store, std::size_t position, const std::string& column);

}  // namespace dorva::store

#endif  // DORVA_STORE_LOAN_ROWS_H_
