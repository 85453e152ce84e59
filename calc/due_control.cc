#include "calc/due_control.h"

#include "calc/period_days.h"
#include "host/host_records.h"
#include "host/text.h"

namespace dorva::calc {
namespace {

void TraceStart(const host::HostRecords& records, const LoanRun& run) {
  const host::MspRecord msp = records.msp();
  host::TraceLine line;
  line.Literal(" Loc:CtlPag ")
      .Clipped(run.CtlPag.view())
      .Literal(" MSP:EMPLEADO ")
      .Text(msp.EMPLEADO())
      .Literal(" CMP:Cpto_I ")
      .Text(records.cmp().Cpto_I())
      .Literal(" Prestamo ")
      .Clipped(msp.Prestamo())
      .Literal(" tnm:dias_p ")
      .Real(records.tnm().dias_p());
  records.AppendTrace(line);
}

host::TraceLine DatesLine(const LoanRun& run) {
  host::TraceLine line;
  line.Literal(" FPAGAR$ ")
      .Date(run.FPAGAR)
      .Literal(" FCTCTL$ ")
      .Date(run.FCTCTL)
      .Literal(" MSPF_Ult_Dscto$ ")
      .Date(run.MSPF_Ult_Dscto);
  return line;
}

void TraceDecision(const host::HostRecords& records, const LoanRun& run) {
  host::TraceLine line = DatesLine(run);
  line.Literal(" MSPAmortizacion$ ")
      .Real(run.MSPAmortizacion)
      .Literal(" NVAAMO$ ")
      .Real(run.NVAAMO)
      .Literal(" CPR:F_Fin ")
      .Date(std::int64_t{records.cpr().F_Fin()})
      .Literal(" DiasExc# ")
      .Whole(run.DiasExc)
      .Literal(" 0-No se paga, 1-si se paga ")
      .Whole(run.SePaga);
  records.AppendTrace(line);
}

}  // namespace

void DueControl(LoanRun& run) {
  const host::HostRecords& records = run.records;
  const host::MspRecord msp = records.msp();

  // Due by default; the date control runs only when the days paid
  // differ from the installment days and the switch asks for it.
  if (run.Debug != 0) TraceStart(records, run);
  run.SePaga = 1;
  if (records.tnm().dias_p() == static_cast<double>(msp.Amortizacion())) return;
  if (!host::SwitchIs(run.CtlPag.view(), "S")) return;

  // The last deduction, or the loan's date when there is none.
  run.MSPF_Ult_Dscto = msp.F_Ult_Dscto();
  run.MSPAmortizacion = msp.Amortizacion();
  if (!(run.MSPF_Ult_Dscto > 0)) run.MSPF_Ult_Dscto = msp.F_Prestamo();

  // The control date, with February stretched to 30 days.
  const PeriodEnd period_end = ReadPeriodEnd(records.cpr());
  run.DiasExc = period_end.february_excess;
  run.FCTCTL = static_cast<double>(period_end.day) + run.DiasExc;
  run.FPAGAR = run.MSPF_Ult_Dscto + run.MSPAmortizacion;
  if (run.Debug != 0) records.AppendTrace(DatesLine(run));

  // Due when the next installment falls on or before the control date.
  if (run.FCTCTL < run.FPAGAR) {
    run.SePaga = 0;
  } else {
    run.NVAAMO = run.FCTCTL - run.MSPF_Ult_Dscto;
    run.FPAGAR = run.MSPF_Ult_Dscto + run.NVAAMO;
  }
  if (run.Debug != 0) TraceDecision(records, run);
}

}  // namespace dorva::calc
