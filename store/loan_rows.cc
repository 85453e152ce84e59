/*
 * Converts a loan to and from a row by walking LoanColumns and choosing the accessor by each
 * column's kind. Both directions use the same column list, so the position of a value in the row
 * is all that ties it to its field.
 */
#include "store/loan_rows.h"

#include <climits>

#include "store/date_text.h"
#include "store/loan_columns.h"

namespace dorva::store {

void AppendLoan(TableRows& rows, const scenario::LoanImage& loan) {
  for (const LoanColumn& col : LoanColumns()) {
    switch (col.field.kind) {
      case scenario::FieldKind::kText:
        rows.Text(GetText(loan, col));
        break;
      case scenario::FieldKind::kReal:
        rows.Real(GetReal(loan, col));
        break;
      case scenario::FieldKind::kWhole:
        rows.Int(GetWhole(loan, col));
        break;
      case scenario::FieldKind::kDate:
        // An empty date is stored as NULL, which DecodeLoan accepts back for dates but for no
        // other kind.
        if (const codec::PackedDate d = GetDate(loan, col); d.IsEmpty()) {
          rows.Null();
        } else {
          rows.Text(DateText(d));
        }
        break;
    }
  }
}

// Stops at the first bad column, so after false the loan is partly filled, possibly with the
// refused value itself, and must not be used.
bool DecodeLoan(const SqlRow& row, int first, scenario::LoanImage& loan, std::string& bad) {
  const auto columns = LoanColumns();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const LoanColumn& col = columns[c];
    const int i = first + static_cast<int>(c);
    bool ok = true;
    std::string_view text;
    switch (col.field.kind) {
      case scenario::FieldKind::kText:
        // Text longer than the field holds is refused by SetText rather than cut.
        ok = row.Text(i, text) && SetText(loan, col, text);
        break;
      case scenario::FieldKind::kReal: {
        double v = 0;
        ok = row.Real(i, v);
        SetReal(loan, col, v);
        break;
      }
      case scenario::FieldKind::kWhole: {
        std::int64_t v = 0;
        // The range is checked on the 64-bit value, before the cast below could change it.
        ok = row.Whole(i, v) && v >= INT32_MIN && v <= INT32_MAX;
        SetWhole(loan, col, static_cast<std::int32_t>(v));
        break;
      }
      case scenario::FieldKind::kDate: {
        codec::PackedDate d;
        // NULL leaves `d` as constructed; only text that does not parse is an error.
        ok = !row.Text(i, text) || ParseDate(text, d);
        SetDate(loan, col, d);
        break;
      }
    }
    if (!ok) {
      bad = col.name;
      return false;
    }
  }
  return true;
}

Failure BadLoan(const std::string& store, std::size_t position, const std::string& column) {
  return {FailureKind::kDamaged, store + ": loans[" + std::to_string(position) + "]." + column +
                                     ": a value the store's schema does not allow"};
}

}  // namespace dorva::store
