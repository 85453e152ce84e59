// due_control.h: the installment due control: leaves Loc:SePaga at 1 when
// an installment falls due in the period, 0 when not. Called by the driver
// after it has read the trace and due-control switches.
#ifndef DORVA_CALC_DUE_CONTROL_H_
#define DORVA_CALC_DUE_CONTROL_H_

#include "calc/loan_run.h"

namespace dorva::calc {

void DueControl(LoanRun& run);

}  // namespace dorva::calc

#endif  // DORVA_CALC_DUE_CONTROL_H_
