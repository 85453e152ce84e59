/*
 * Turns the outcome of one call into a fixed-width row and reads such a row back. The name list,
 * the column count, AppendCall and DecodeCall share one column order and have to change together,
 * since values are placed and read by position alone. Missing parts are written as NULL, so the
 * width stays the same, and DecodeCall checks that those NULLs agree with the row count and with
 * each other. DecodeCall starts at loan_position, one column after the start of the list.
 */
#include "store/call_columns.h"

#include <cmath>
#include <limits>

#include "store/date_text.h"

namespace dorva::store {
namespace {

constexpr const char* kFactReals[] = {"interest", "installment", "capital", "insurance"};
// In the order of the values in AppendCall and of the pointers in DecodeCall; kFactSmallMax is
// indexed alike. DecodeCall also reports a bad column by these names.
constexpr const char* kFactSmalls[] = {"due",
                                       "interest_method",
                                       "interest_generated",
                                       "installment_bounded",
                                       "capital_concept",
                                       "insurance_outcome",
                                       "write_backs"};
// The largest value each small fact may take.
constexpr std::int64_t kFactSmallMax[] = {1, 2, 1, 1, 2, 7, 3};

std::string MakeList() {
  std::string list = "run_id, loan_position, first_row, rows";
  for (int k = 1; k <= kCallRows; ++k)
    list += ", concept_" + std::to_string(k) + ", amount_" + std::to_string(k);
  list += ", trace_lines, f_ult_int_before, f_ult_int_after, per_i_before, per_i_after";
  for (const char* c : kFactReals) list += std::string(", ") + c;
  list += ", fch_fnl_int";
  for (const char* c : kFactSmalls) list += std::string(", ") + c;
  list += ", installment_given, installment_used";
  return list;
}

}  // namespace

const std::string& CallColumnList() {
  static const std::string list = MakeList();
  return list;
}

// With four row pairs this is 31: 4 leading columns, 8 for the pairs, 5 for trace_lines and the
// write-backs, then 4 reals, the date, 7 small facts and 2 installments.
int CallColumnCount() { return 4 + 2 * kCallRows + 5 + 4 + 1 + 7 + 2; }

void AppendCall(TableRows& calls, TableRows& more, std::int64_t run_id, std::int64_t first_row,
                std::int64_t trace_lines, const run::LoanOutcome& outcome) {
  const auto position = static_cast<std::int64_t>(outcome.loan);
  calls.Int(run_id);
  calls.Int(position);
  calls.Int(first_row);
  calls.Int(static_cast<std::int64_t>(outcome.rows.size()));
  // A call of 2 rows fills the first two pairs and leaves four NULLs; DecodeCall refuses a value
  // in a pair past the row count.
  for (std::size_t k = 0; k < kCallRows; ++k) {
    if (k < outcome.rows.size()) {
      calls.Text(outcome.rows[k].concept_code());
      calls.Real(outcome.rows[k].amount);
    } else {
      calls.Null();
      calls.Null();
    }
  }
  // With first_row 10 and 6 rows, the last two go to positions 14 and 15.
  for (std::size_t k = kCallRows; k < outcome.rows.size(); ++k) {
    more.Int(run_id);
    more.Int(first_row + static_cast<std::int64_t>(k));
    more.Int(position);
    more.Text(outcome.rows[k].concept_code());
    more.Real(outcome.rows[k].amount);
  }
  calls.Int(trace_lines);
  const run::WriteBack* f_ult_int = nullptr;
  const run::WriteBack* per_i = nullptr;
  // Any field other than Per_I counts as F_Ult_Int, and a later entry for the same field replaces
  // an earlier one.
  for (const run::WriteBack& w : outcome.write_backs) (w.field == "Per_I" ? per_i : f_ult_int) = &w;
  for (const run::WriteBack* w : {f_ult_int, per_i}) {
    if (w == nullptr) {
      calls.Null();
      calls.Null();
    } else {
      calls.Text(w->before);
      calls.Text(w->after);
    }
  }
  if (!outcome.has_facts) {
    // One NULL for each column from interest to installment_used.
    for (int k = 0; k < 4 + 1 + 7 + 2; ++k) calls.Null();
    return;
  }
  const dorva_call_facts& f = outcome.facts;
  for (const double v : {f.interest, f.installment, f.capital, f.insurance}) calls.Real(v);
  calls.Text(FactDateText(f.fch_fnl_int));
  for (const unsigned char v : {f.due, f.interest_method, f.interest_generated, f.installment_bounded,
                                f.capital_concept, f.insurance_outcome, f.write_backs})
    calls.Int(v);
  if (outcome.final_installment) {  // (only with facts: the rule reads them)
    calls.Real(outcome.final_installment->given);
    calls.Real(outcome.final_installment->used);
  } else {
    calls.Null();
    calls.Null();
  }
}

// The index i has to pass each column exactly once. On false, call may be partly filled.
bool DecodeCall(const SqlRow& row, int first, StoredCall& call, std::string& bad) {
  int i = first;
  // The first bad column is the one reported: once bad is set, later calls neither read nor
  // advance.
  auto whole = [&](const char* name, std::int64_t& v, std::int64_t low, std::int64_t high) {
    if (!bad.empty()) return;
    if (row.IsNull(i) || !row.Whole(i, v) || v < low || v > high) bad = name;
    ++i;
  };
  bad.clear();
  call = StoredCall{};
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 4;
  whole("loan_position", call.loan, 0, kMax);
  whole("first_row", call.first_row, 0, kMax);
  whole("rows", call.rows_total, 0, kMax);
  for (int k = 1; k <= kCallRows && bad.empty(); ++k, i += 2) {
    // With rows_total 6 all four pairs are read here and the other two rows are left to the
    // caller; with 2, pairs 3 and 4 must be NULL.
    if (k > call.rows_total) {
      if (!row.IsNull(i) || !row.IsNull(i + 1)) bad = "concept_" + std::to_string(k);
      continue;
    }
    run::PostedRow r;
    const std::string_view code = row.Text(i);
    double amount = 0;
    // A NULL amount is a NaN as SQLite keeps it.
    if (row.IsNull(i) || code.size() > r.code.size() || !(row.IsNull(i + 1) || row.Real(i + 1, amount))) {
      bad = "concept_" + std::to_string(k);
      continue;
    }
    // The size check above ensures that the copy cuts nothing off.
    r.length = static_cast<std::uint8_t>(code.copy(r.code.data(), r.code.size()));
    r.amount = row.IsNull(i + 1) ? std::numeric_limits<double>::quiet_NaN() : amount;
    call.rows.push_back(r);
  }
  whole("trace_lines", call.trace_lines, 0, kMax);
  if (!bad.empty()) return false;
  static constexpr const char* kFields[] = {"F_Ult_Int", "Per_I"};
  for (int w = 0; w < 2; ++w, i += 2) {
    // A write-back has both its texts or neither; one alone is refused.
    if (row.IsNull(i) != row.IsNull(i + 1)) {
      bad = w == 0 ? "f_ult_int_after" : "per_i_after";
      return false;
    }
    if (!row.IsNull(i))
      call.write_backs.push_back({kFields[w], std::string(row.Text(i)), std::string(row.Text(i + 1))});
  }
  // The facts: all there or none (`due` NULL: the library reported none).
  if (row.IsNull(i + 5)) {
    // Offsets count from interest, so 5 is due and 4 is fch_fnl_int, whose value is not looked at
    // here.
    for (int k = 0; k < 14; ++k) {
      if (!row.IsNull(i + k) && k != 4) {
        bad = "due";
        return false;
      }
    }
    return true;
  }
  dorva_call_facts f{};
  // The size has no column, so it is set from the struct as compiled here.
  f.size = sizeof(dorva_call_facts);
  double* reals[] = {&f.interest, &f.installment, &f.capital, &f.insurance};
  for (int k = 0; k < 4; ++k, ++i) {
    if (row.IsNull(i)) {
      *reals[k] = std::numeric_limits<double>::quiet_NaN();
    } else if (!row.Real(i, *reals[k])) {
      bad = kFactReals[k];
      return false;
    }
  }
  if (!ParseFactDate(row.Text(i), f.fch_fnl_int)) {
    bad = "fch_fnl_int";
    return false;
  }
  ++i;
  unsigned char* small[] = {&f.due,
                            &f.interest_method,
                            &f.interest_generated,
                            &f.installment_bounded,
                            &f.capital_concept,
                            &f.insurance_outcome,
                            &f.write_backs};
  for (int k = 0; k < 7; ++k) {
    std::int64_t v = 0;
    // An interest_method of 3 is over its maximum of 2: bad takes that name, the remaining facts
    // are not read, and the check after the loop returns before the facts reach call.
    whole(kFactSmalls[k], v, 0, kFactSmallMax[k]);
    *small[k] = static_cast<unsigned char>(v);
  }
  if (!bad.empty()) return false;
  call.facts = f;
  // NULL in both means that no final installment was recorded.
  if (row.IsNull(i) != row.IsNull(i + 1)) {
    bad = "installment_used";
    return false;
  }
  if (!row.IsNull(i)) {
    run::FinalInstallment lowered;
    if (!row.Real(i, lowered.given) || !row.Real(i + 1, lowered.used)) {
      bad = "installment_given";
      return false;
    }
    call.final_installment = lowered;
  }
  return true;
}

}  // namespace dorva::store
