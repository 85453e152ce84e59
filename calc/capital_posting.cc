/*
 * Refreshes run.Saldo through the host, then picks the concept by the sign of CuotaK and notes it
 * in run.facts only when Post returns true.
 */
#include "calc/capital_posting.h"

#include "calc/posting.h"
#include "host/host_records.h"
#include "host/payroll_services.h"
#include "host/text.h"

namespace dorva::calc {
namespace {

void TraceCapital(const host::HostRecords& r, const LoanRun& run) {
  const host::MspRecord msp = r.msp();
  host::TraceLine line;
  line.Literal("Calcula Capital Prestamo ")
      .Clipped(msp.Prestamo())
      .Literal(" empleado ")
      .Clipped(msp.EMPLEADO())
      .Literal(" saldo$ ")
      .Real(run.Saldo)
      .Literal(" CMP:Cpto_K ")
      .Text(r.cmp().Cpto_K())
      .Literal(" CuotaK$ ")
      .Real(run.CuotaK);
  r.AppendTrace(line);
}

}  // namespace

void CapitalPosting(LoanRun& run) {
  const host::HostRecords& records = run.records;
  const host::CmpRecord cmp = records.cmp();

  // Comes before the trace and the early returns, so Saldo is refreshed even when nothing is
  // posted.
  run.Saldo = host::OSldmsp(records.binding(), run.capital_code, records.msp());
  if (run.Debug != 0) TraceCapital(records, run);

  // A blank Cpto_K also stops a negative part, even with Cpto_KN filled.
  if (host::IsBlank(cmp.Cpto_K())) return;
  if (run.CuotaK > 0) {
    if (Post(records, run.capital_code, run.CuotaK)) run.facts.capital_concept = DORVA_CAPITAL_K;
    return;
  }
  if (host::IsBlank(cmp.Cpto_KN())) return;
  // A CuotaK of zero posts nothing; -125.5 is posted as 125.5.
  if (run.CuotaK < 0 && Post(records, cmp.Cpto_KN_Code(), -run.CuotaK))
    run.facts.capital_concept = DORVA_CAPITAL_KN;
}

}  // namespace dorva::calc
