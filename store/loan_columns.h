// loan_columns.h: the columns of a store's loan table, one per field of the
// loan's two records and one for its balance, named after the scenario's
// field names in lower case: the schema, the writer and the readers of
// every backend map a loan image to and from these columns here
// (loan_rows.h), so that they agree on names, order and encoding. Pure
// functions, callable from any thread.
#ifndef DORVA_STORE_LOAN_COLUMNS_H_
#define DORVA_STORE_LOAN_COLUMNS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dorva/field_codec.hpp"
#include "scenario/scenario.h"
#include "scenario/scenario_fields.h"
#include "store/date_text.h"

namespace dorva::store {

enum class Record { kMsp, kCmp, kBalance };

struct LoanColumn {
  std::string name;  // "empleado", "f_ult_int", ..., "balance"
  Record record;
  scenario::FieldSpec field;  // kind, offset and width in its record (a real for the balance)
};

// Every column in table order: the MSP fields, the CMP fields, the balance.
std::span<const LoanColumn> LoanColumns();

// "a, b, c" of the column names, for statements.
std::string LoanColumnList();

// The value of column `c` in `loan`, by the column's kind, and its
// setters. SetText stores at most the field's width less one bytes and
// returns false when `text` is longer.
std::string_view GetText(const scenario::LoanImage& loan, const LoanColumn& c);
double GetReal(const scenario::LoanImage& loan, const LoanColumn& c);
std::int32_t GetWhole(const scenario::LoanImage& loan, const LoanColumn& c);
codec::PackedDate GetDate(const scenario::LoanImage& loan, const LoanColumn& c);
bool SetText(scenario::LoanImage& loan, const LoanColumn& c, std::string_view text);
void SetReal(scenario::LoanImage& loan, const LoanColumn& c, double v);
void SetWhole(scenario::LoanImage& loan, const LoanColumn& c, std::int32_t v);
void SetDate(scenario::LoanImage& loan, const LoanColumn& c, codec::PackedDate d);

}  // namespace dorva::store

#endif  // DORVA_STORE_LOAN_COLUMNS_H_
