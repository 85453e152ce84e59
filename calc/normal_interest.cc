/*
 * Computes interest as the rounded balance times the rate for a counted number of days; the last
 * interest date is only traced. Days come first, then balance, rate, interest, the bound on the
 * installment and the mode V reduction, each stage reading what earlier ones left in the run.
 * VlrInt and the possibly lowered CuotaK are what the driver then splits into interest and
 * capital.
 */
#include "calc/normal_interest.h"

#include "calc/interest_rate.h"
#include "calc/period_days.h"
#include "calc/whole_units.h"
#include "host/host_records.h"
#include "host/payroll_services.h"
#include "host/text.h"

namespace dorva::calc {
namespace {

// Every line but the last opens with the employee as it stands, unclipped.
host::TraceLine EmployeeLine(const host::HostRecords& r) {
  host::TraceLine line;
  line.Literal(" MSP:EMPLEADO ").Text(r.msp().EMPLEADO());
  return line;
}

void TraceBalance(const host::HostRecords& r, const LoanRun& run) {
  host::TraceLine line = EmployeeLine(r);
  line.Literal(" SldTtl$ ").Real(run.SldTtl).Literal(" CMP:Vlr_I_Exc ").Real(r.cmp().Vlr_I_Exc());
  r.AppendTrace(line);
}

void TraceRate(const host::HostRecords& r, const LoanRun& run) {
  host::TraceLine line = EmployeeLine(r);
  line.Literal(" PrcInt$ ")
      .Real(run.PrcInt)
      .Literal(" MSP:I ")
      .Real(r.msp().I())
      .Literal(" DiaAno$ ")
      .Real(run.DiaAno)
      .Literal(" DiaInt$ ")
      .Real(run.DiaInt);
  r.AppendTrace(line);
}

void TraceInterest(const host::HostRecords& r, const LoanRun& run) {
  host::TraceLine line = EmployeeLine(r);
  line.Literal(" VlrInt$ ")
      .Real(run.VlrInt)
      .Literal(" SldTtl$ ")
      .Real(run.SldTtl)
      .Literal(" PrcInt$ ")
      .Real(run.PrcInt);
  r.AppendTrace(line);
}

void TraceFloor(const host::HostRecords& r, const LoanRun& run) {
  host::TraceLine line = EmployeeLine(r);
  line.Literal(" CuotaK$ ")
      .Real(run.CuotaK)
      .Literal(" SldTtl$ ")
      .Real(run.SldTtl)
      .Literal(" VlrInt$ ")
      .Real(run.VlrInt);
  r.AppendTrace(line);
}

void TraceBound(const host::HostRecords& r, const LoanRun& run) {
  host::TraceLine line = EmployeeLine(r);
  line.Literal(" CuotaK$ ")
      .Real(run.CuotaK)
      .Literal(" VlrInt$ ")
      .Real(run.VlrInt)
      .Literal(" PrcInt$ ")
      .Real(run.PrcInt);
  r.AppendTrace(line);
}

void TraceEnd(const host::HostRecords& r, const LoanRun& run) {
  const host::MspRecord msp = r.msp();
  host::TraceLine line;
  line.Literal("Calcula Intereses Normal Prestamo ")
      .Clipped(msp.Prestamo())
      .Literal(" empleado ")
      .Clipped(msp.EMPLEADO())
      .Literal(" MSP:F_Ult_Int ")
      .Date(std::int64_t{msp.F_Ult_Int()})
      .Literal(" PrcInt$ ")
      .Real(run.PrcInt)
      .Literal(" CPR:F_Fin ")
      .Date(std::int64_t{r.cpr().F_Fin()})
      .Literal(" VlrInt$ ")
      .Real(run.VlrInt)
      .Literal(" LOC:TpCalcInt ")
      .Text(run.TpCalcInt.view())
      .Literal(" DiaPrd# ")
      .Whole(run.DiaPrd);
  r.AppendTrace(line);
}

}  // namespace

void NormalInterest(LoanRun& run) {
  const host::HostRecords& records = run.records;
  const host::MspRecord msp = records.msp();
  const host::CmpRecord cmp = records.cmp();
  const host::ConceptCode& capital = run.capital_code;

  // The days, the loan's installment days when the switch says P.
  run.facts.interest_method = DORVA_INTEREST_NORMAL;
  // Set before anything is computed: this method has no early exit, so interest counts as
  // generated even when it comes to 0.
  run.facts.interest_generated = 1;
  run.PerInt.assign(host::Varcptgen(records.binding(), "Msp:PerInt", capital));
  if (host::SwitchIs(run.PerInt.view(), "P")) {
    // Taken as it stands: the cap by tnm:dias_p applies only to the period's days in the other
    // branch.
    run.DiaPrd = msp.Amortizacion();
  } else {
    run.DiaPrd = run.Period().days_paid;
  }
  run.DiaInt = run.DiaPrd;

  // The balance on which interest is charged.
  run.SldTtl = RoundToWholeUnits(host::OSldmsp(records.binding(), capital, msp) - cmp.Vlr_I_Exc());
  if (run.Debug != 0) TraceBalance(records, run);

  // The year basis and the rate; the days stay as counted.
  run.DiaAno = YearDays(msp.Tp_Ano());
  run.PrcInt = RateForDays(msp.I(), run.DiaAno, run.DiaInt);
  if (run.Debug != 0) TraceRate(records, run);

  // The interest, floored at 0.
  run.VlrInt = RoundToWholeUnits(run.SldTtl * run.PrcInt);
  // Traced before the floor, so a negative result still shows in the trace; the next line shows
  // the floored value.
  if (run.Debug != 0) TraceInterest(records, run);
  // Written as a negated test so that a NaN also becomes 0.
  if (!(run.VlrInt > 0)) run.VlrInt = 0;
  if (run.Debug != 0) TraceFloor(records, run);

  // The installment no larger than balance plus interest.
  if (run.SldTtl + run.VlrInt < run.CuotaK) {
    // With SldTtl 300, VlrInt 6 and CuotaK 500, the installment drops to 306, which leaves exactly
    // 300 of capital once the interest is taken off. A negative SldTtl makes CuotaK negative here,
    // and the mode V test below then skips its reduction.
    run.CuotaK = run.SldTtl + run.VlrInt;
    run.facts.installment_bounded = 1;
  }
  if (run.Debug != 0) TraceBound(records, run);

  // In mode V, no interest on the capital part of the installment.
  if (host::EqualsIgnoringTrailingSpaces(msp.Pag_Interes(), "V") && run.CuotaK > 0) {
    // Needs the bounded CuotaK, which keeps the capital part within SldTtl. With SldTtl 1000,
    // PrcInt 0.02, VlrInt 20 and CuotaK 120, the capital part is 100 and its interest 2, so VlrInt
    // ends at 18. CuotaK stays at 120, so the driver's subtraction then leaves 102 as capital.
    run.VlrInt -= RoundToWholeUnits((run.CuotaK - run.VlrInt) * run.PrcInt);
  }
  if (run.Debug != 0) TraceEnd(records, run);
}

}  // namespace dorva::calc
