// row_roles.h: which of the loan's concepts each row of a call was posted
// under (interest, capital, negative capital, insurance). The module posts
// in that order, at most one row each; the call's facts say which rows
// exist, and without facts the row's code is matched against the loan's
// CMP:Cpto_I, Cpto_K, Cpto_KN and Cpto_S in that order. Pure.
#ifndef DORVA_REPORT_ROW_ROLES_H_
#define DORVA_REPORT_ROW_ROLES_H_

#include <string_view>
#include <vector>

#include "report/run_report.h"
#include "run/run_results.h"

namespace dorva::report {

// One role per row of `outcome`, in order; Role::kOther for a row that
// fits none.
void AssignRoles(const run::LoanOutcome& outcome, std::vector<Role>& roles);

std::string_view RoleName(Role role);

}  // namespace dorva::report

#endif  // DORVA_REPORT_ROW_ROLES_H_
