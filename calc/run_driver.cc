/*
 * Runs the steps of one call in a fixed order over a shared LoanRun; interest, capital and
 * insurance follow only when due control finds an installment due.
 */
#include "calc/run_driver.h"

#include "calc/capital_posting.h"
#include "calc/due_control.h"
#include "calc/insurance_premium.h"
#include "calc/interest_step.h"
#include "host/host_records.h"
#include "host/payroll_services.h"

namespace dorva::calc {

void RunDriver(LoanRun& run) {
  const host::HostRecords& records = run.records;
  const host::MspRecord msp = records.msp();
  run.capital_code = records.cmp().Cpto_K_Code();
  const host::ConceptCode& capital = run.capital_code;

  run.CuotaK = msp.Cuota();
  run.VlrInt = 0;
  run.Debug = host::ReadAsNumber(host::Varcptgen(records.binding(), "Msp:DebugDORVA", capital));
  run.CtlPag.assign(host::Varcptgen(records.binding(), "Msp:CtlPag", capital));

  DueControl(run);
  if (run.SePaga == 0) return;

  InterestStep(run);
  // Recorded after interest may have lowered CuotaK but before VlrInt comes off: 120 with 18 of
  // interest is reported as 120 and leaves 102 for capital.
  run.facts.installment = run.CuotaK;
  run.CuotaK = run.CuotaK - run.VlrInt;
  CapitalPosting(run);
  InsurancePremium(run);
}

}  // namespace dorva::calc
