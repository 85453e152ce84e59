// The library's exported entry procedure and its host binding.
#include "calc/loan_run.h"
#include "calc/run_driver.h"
#include "dorva/dorva.h"
#include "host/host_binding.h"

#define DORVA_EXPORT __attribute__((visibility("default")))

extern "C" DORVA_EXPORT int dorva_set_host(const dorva_host* host) {
  return dorva::host::SetBinding(host) ? 0 : -1;
}

// A fresh run state on the call's own stack, run through the driver and
// dropped on return: nothing survives into the next call.
extern "C" DORVA_EXPORT void DORVA(void) {
  if (dorva::host::Binding() == nullptr) return;
  dorva::calc::LoanRun run;
  dorva::calc::RunDriver(run);
}
