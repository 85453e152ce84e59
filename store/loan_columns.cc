/*
 * Builds the column table from the scenario's field lists, then uses a column's record, offset and
 * width to reach its bytes inside a loan image. The getters and setters do not check the column's
 * kind, so the caller must pick the one that matches field.kind. The balance lies outside both
 * records and must go through GetReal and SetReal.
 */
#include "store/loan_columns.h"

#include <cctype>

namespace dorva::store {
namespace {

std::vector<LoanColumn> MakeColumns() {
  std::vector<LoanColumn> columns;
  auto add = [&columns](Record record, std::span<const scenario::FieldSpec> fields) {
    for (const scenario::FieldSpec& f : fields) {
      std::string name(f.name);
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      columns.push_back({name, record, f});
    }
  };
  add(Record::kMsp, scenario::kMspFields);
  add(Record::kCmp, scenario::kCmpFields);
  // The offset 0 here points into no record; GetReal and SetReal branch on kBalance before using
  // it.
  columns.push_back({"balance", Record::kBalance, {"balance", scenario::FieldKind::kReal, 0, 8}});
  return columns;
}

}  // namespace

std::span<const LoanColumn> LoanColumns() {
  // Built once, on the first call, and kept until the process ends, so the spans returned stay
  // valid.
  static const std::vector<LoanColumn> columns = MakeColumns();
  return columns;
}

std::string LoanColumnList() {
  std::string list;
  for (const LoanColumn& c : LoanColumns()) {
    if (!list.empty()) list += ", ";
    list += c.name;
  }
  return list;
}

namespace {
const unsigned char* Field(const scenario::LoanImage& loan, const LoanColumn& c) {
  // Whatever is not kMsp falls to the CMP bytes, so a balance column must be turned away before
  // this call.
  return (c.record == Record::kMsp ? loan.msp.data() : loan.cmp.data()) + c.field.offset;
}
unsigned char* Field(scenario::LoanImage& loan, const LoanColumn& c) {
  return (c.record == Record::kMsp ? loan.msp.data() : loan.cmp.data()) + c.field.offset;
}
}  // namespace

std::string_view GetText(const scenario::LoanImage& loan, const LoanColumn& c) {
  return codec::LoadText(Field(loan, c), c.field.width);
}
double GetReal(const scenario::LoanImage& loan, const LoanColumn& c) {
  return c.record == Record::kBalance ? loan.balance : codec::LoadReal(Field(loan, c));
}
std::int32_t GetWhole(const scenario::LoanImage& loan, const LoanColumn& c) {
  return codec::LoadWhole(Field(loan, c));
}
codec::PackedDate GetDate(const scenario::LoanImage& loan, const LoanColumn& c) {
  return codec::LoadDate(Field(loan, c));
}
bool SetText(scenario::LoanImage& loan, const LoanColumn& c, std::string_view text) {
  // One byte of the width is kept back: a field of width 8 takes 7 bytes, and a text of 8 returns
  // false.
  return codec::StoreText(Field(loan, c), c.field.width, text) == text.size();
}
void SetReal(scenario::LoanImage& loan, const LoanColumn& c, double v) {
  if (c.record == Record::kBalance) {
    loan.balance = v;
  } else {
    codec::StoreReal(Field(loan, c), v);
  }
}
void SetWhole(scenario::LoanImage& loan, const LoanColumn& c, std::int32_t v) {
  codec::StoreWhole(Field(loan, c), v);
}
void SetDate(scenario::LoanImage& loan, const LoanColumn& c, codec::PackedDate d) {
  codec::StoreDate(Field(loan, c), d);
}

}  // namespace dorva::store
