// loan_names.h: how a loan is named where a run's or a schedule's outputs
// show it: its employee code (MSP:EMPLEADO) and loan number (MSP:Prestamo)
// as the loan image holds them, trailing spaces removed. Views into the
// image; pure, callable from any thread.
#ifndef DORVA_SCENARIO_LOAN_NAMES_H_
#define DORVA_SCENARIO_LOAN_NAMES_H_

#include <string_view>

#include "dorva/field_codec.hpp"
#include "dorva/layout.h"
#include "host/text.h"
#include "scenario/scenario.h"

namespace dorva::scenario {

inline std::string_view EmployeeCode(const LoanImage& loan) {
  return host::TrimTrailingSpaces(
      codec::LoadText(loan.msp.data() + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH));
}

inline std::string_view LoanNumber(const LoanImage& loan) {
  return host::TrimTrailingSpaces(
      codec::LoadText(loan.msp.data() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH));
}

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_LOAN_NAMES_H_
