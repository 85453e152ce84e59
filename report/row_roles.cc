/*
 * Labels each posted row of a loan's call with a role, which the report uses for its totals,
 * reasons and table columns. The call's facts are tried first, by counting rows; if there are none
 * or the count does not fit, each row's concept code is compared with the loan's own codes. Both
 * ways rely on the rows standing in posting order.
 */
#include "report/row_roles.h"

#include <cstddef>

#include "dorva/field_codec.hpp"
#include "host/concept_code.h"
#include "host/text.h"

namespace dorva::report {
namespace {

// A concept field as a row carries it: its first four characters, without
// trailing spaces.
std::string_view RowCode(const scenario::LoanImage& loan, std::size_t offset, std::size_t width) {
  return host::ConceptKey(codec::LoadText(loan.cmp.data() + offset, width));
}

bool ByFacts(const run::LoanOutcome& o, std::vector<Role>& roles) {
  const dorva_call_facts& f = o.facts;
  const bool capital = f.capital_concept != DORVA_CAPITAL_NONE;
  const bool insurance = f.insurance_outcome == DORVA_INSURANCE_POSTED;
  const std::size_t others = std::size_t{capital} + std::size_t{insurance};
  // With capital and insurance posted, others is 2: two rows mean no interest row, three mean
  // interest came first, and one or four are refused before any role is added.
  if (o.rows.size() < others || o.rows.size() > others + 1) return false;
  if (o.rows.size() > others) roles.push_back(Role::kInterest);
  if (capital)
    roles.push_back(f.capital_concept == DORVA_CAPITAL_KN ? Role::kNegativeCapital : Role::kCapital);
  if (insurance) roles.push_back(Role::kInsurance);
  return true;
}

}  // namespace

void AssignRoles(const run::LoanOutcome& o, std::vector<Role>& roles) {
  roles.clear();
  if (o.has_facts && ByFacts(o, roles)) return;
  roles.clear();
  const scenario::LoanImage& loan = *o.after;
  const std::string_view interest = RowCode(loan, DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH);
  const std::string_view capital = RowCode(loan, DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH);
  const std::string_view negative = RowCode(loan, DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH);
  const std::string_view insurance = RowCode(loan, DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH);
  // The stage only moves forward, which tells apart concepts sharing a code: if interest and
  // capital have the same one, the first such row becomes interest and the second capital. A row
  // that matches nothing leaves the stage as it was.
  int stage = 0;  // the first step that may still have posted: 0 interest, 1 capital, 2 insurance
  for (const run::PostedRow& row : o.rows) {
    const std::string_view code = host::TrimTrailingSpaces(row.concept_code());
    Role role = Role::kOther;
    if (stage <= 0 && code == interest) {
      role = Role::kInterest, stage = 1;
    } else if (stage <= 1 && code == capital) {
      role = Role::kCapital, stage = 2;
    } else if (stage <= 1 && code == negative) {
      role = Role::kNegativeCapital, stage = 2;
    } else if (stage <= 2 && code == insurance) {
      role = Role::kInsurance, stage = 3;
    }
    roles.push_back(role);
  }
}

// The report puts these words into its markup unescaped, so they must hold no HTML special
// characters.
std::string_view RoleName(Role role) {
  switch (role) {
    case Role::kInterest:
      return "interest";
    case Role::kCapital:
      return "capital";
    case Role::kNegativeCapital:
      return "negative capital";
    case Role::kInsurance:
      return "insurance";
    case Role::kOther:
      return "other";
  }
  return "other";
}

}  // namespace dorva::report
