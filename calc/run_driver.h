// run_driver.h: the run driver: the order of one call. Called by DORVA
// only, once per call, on the calling thread.
#ifndef DORVA_CALC_RUN_DRIVER_H_
#define DORVA_CALC_RUN_DRIVER_H_

#include "calc/loan_run.h"

namespace dorva::calc {

void RunDriver(LoanRun& run);

}  // namespace dorva::calc

#endif  // DORVA_CALC_RUN_DRIVER_H_
