#include "calc/interest_by_days.h"

#include <cstdint>
#include <string_view>

#include "calc/interest_rate.h"
#include "calc/period_days.h"
#include "calc/whole_units.h"
#include "host/day_count.h"
#include "host/host_records.h"
#include "host/payroll_services.h"
#include "host/text.h"
#include "host/truncate.h"

namespace dorva::calc {
namespace {

void TraceBalance(const host::HostRecords& r, const LoanRun& run) {
  host::TraceLine line;
  line.Literal(" MSP:EMPLEADO ")
      .Text(r.msp().EMPLEADO())
      .Literal(" SldTtl$ ")
      .Real(run.SldTtl)
      .Literal(" Saldo$ ")
      .Real(run.Saldo)
      .Literal(" CMP:Vlr_I_Exc ")
      .Real(r.cmp().Vlr_I_Exc());
  r.AppendTrace(line);
}

void TraceDates(const host::HostRecords& r, const LoanRun& run, std::int64_t next, std::int64_t limit) {
  const host::MspRecord msp = r.msp();
  host::TraceLine line;
  line.Literal(" MSP:EMPLEADO ")
      .Text(msp.EMPLEADO())
      .Literal(" MSP:F_Ult_Int ")
      .Date(std::int64_t{msp.F_Ult_Int()})
      .Literal(" MSP:Per_I ")
      .Whole(msp.Per_I())
      .Literal(" MSP:F_Ult_Int + MSP:Per_I")
      .Date(next)
      .Literal(" CPR:F_Fin ")
      .Date(std::int64_t{r.cpr().F_Fin()})
      .Literal(" DiasExc# ")
      .Whole(run.DiasExc)
      .Literal(" CPR:F_Fin + DiasExc# ")
      .Date(limit);
  r.AppendTrace(line);
}

void TraceNotGenerated(const host::HostRecords& r, const LoanRun& run) {
  const host::MspRecord msp = r.msp();
  host::TraceLine line;
  line.Literal("Calcula Intereses por Dias Prestamo ")
      .Clipped(msp.Prestamo())
      .Literal(" empleado ")
      .Clipped(msp.EMPLEADO())
      .Literal(" Intereses No Generados ")
      .Literal(" MSP:F_Ult_Int ")
      .Date(std::int64_t{msp.F_Ult_Int()})
      .Literal(" + MSP:Per_I ")
      .Whole(msp.Per_I())
      .Literal(" Mayor que CPR:F_Fin ")
      .Date(std::int64_t{r.cpr().F_Fin()})
      .Literal(" +  DiasExc# ")
      .Whole(run.DiasExc)
      .Literal(" LOC:TpCalcInt ")
      .Text(run.TpCalcInt.view());
  r.AppendTrace(line);
}

void TraceDays(const host::HostRecords& r, const LoanRun& run) {
  const host::CprRecord cpr = r.cpr();
  host::TraceLine line;
  line.Literal(" DiaInt$ ")
      .Real(run.DiaInt)
      .Literal(" FchFnlInt$ ")
      .Date(run.FchFnlInt)
      .Literal(" MSP:F_Ult_Int")
      .Date(std::int64_t{r.msp().F_Ult_Int()})
      .Literal(" CPR:F_Fin ")
      .Date(std::int64_t{cpr.F_Fin()})
      .Literal(" CPR:F_Ini ")
      .Date(std::int64_t{cpr.F_Ini()})
      .Literal(" DiaPrd# ")
      .Whole(run.DiaPrd);
  r.AppendTrace(line);
}

void TraceRate(const host::HostRecords& r, const LoanRun& run) {
  const host::MspRecord msp = r.msp();
  host::TraceLine line;
  line.Literal(" MSP:EMPLEADO ")
      .Text(msp.EMPLEADO())
      .Literal(" PrcInt$ ")
      .Real(run.PrcInt)
      .Literal(" MSP:I ")
      .Real(msp.I())
      .Literal(" DiaAno$ ")
      .Real(run.DiaAno)
      .Literal(" DiaInt$ ")
      .Real(run.DiaInt)
      .Literal(" MSP:Pag_Interes ")
      .Text(msp.Pag_Interes())
      .Literal(" CuotaK$ ")
      .Real(run.CuotaK);
  r.AppendTrace(line);
}

void TraceInterest(const host::HostRecords& r, const LoanRun& run) {
  host::TraceLine line;
  line.Literal(" MSP:EMPLEADO ")
      .Text(r.msp().EMPLEADO())
      .Literal(" VlrInt$ ")
      .Real(run.VlrInt)
      .Literal(" SldTtl$ ")
      .Real(run.SldTtl)
      .Literal(" PrcInt$ ")
      .Real(run.PrcInt);
  r.AppendTrace(line);
}

}  // namespace

void InterestByDays(LoanRun& run) {
  const host::HostRecords& records = run.records;
  host::MspRecord msp = records.msp();
  const host::CmpRecord cmp = records.cmp();

  // The period's days, and the loan record completed where empty: the
  // loan's date stands in for a missing last interest date, the period's
  // days for a missing interest period. Each field is read once after its
  // write-back: nothing else writes it during the call.
  run.facts.interest_method = DORVA_INTEREST_BY_DAYS;
  const PaidPeriod& period = run.Period();
  run.DiaPrd = period.days_paid;
  host::DayNumber last_interest = msp.F_Ult_Int();
  if (last_interest <= 0) {
    msp.set_F_Ult_Int(msp.F_Prestamo());
    last_interest = msp.F_Ult_Int();
    run.facts.write_backs |= DORVA_WROTE_F_ULT_INT;
  }
  std::int32_t interest_period = msp.Per_I();
  if (interest_period == 0) {
    msp.set_Per_I(run.DiaPrd);
    interest_period = msp.Per_I();
    run.facts.write_backs |= DORVA_WROTE_PER_I;
  }

  // The balance on which interest is charged.
  run.Saldo = host::OSldmsp(records.binding(), run.capital_code, msp);
  run.SldTtl = RoundToWholeUnits(run.Saldo - cmp.Vlr_I_Exc());
  if (run.Debug != 0) TraceBalance(records, run);

  // Generated only once the interest period has run out by the period's
  // end, February stretched to 30 days.
  run.DiasExc = period.end.february_excess;
  const std::int64_t next_interest = std::int64_t{last_interest} + interest_period;
  const std::int64_t limit = std::int64_t{period.end.day} + run.DiasExc;
  if (run.Debug != 0) TraceDates(records, run, next_interest, limit);
  if (next_interest > limit) {
    if (run.Debug != 0) TraceNotGenerated(records, run);
    return;
  }

  // The last day of interest, the earlier of the period's end and its
  // DiaPrd-th day, and the calendar days up to it.
  run.facts.interest_generated = 1;
  const std::int64_t period_end = period.end.day;
  const std::int64_t last_paid_day = std::int64_t{period.first} + run.DiaPrd - 1;
  const std::int64_t last_day = last_paid_day < period_end ? last_paid_day : period_end;
  run.FchFnlInt = static_cast<double>(last_day);
  // For the facts: the period's end as its field holds it, or the day made
  // a field.
  if (last_paid_day < period_end) {
    codec::StoreDate(run.facts.fch_fnl_int, host::DateFromDayNumber(static_cast<host::DayNumber>(last_day)));
  } else {
    codec::StoreDate(run.facts.fch_fnl_int, period.end_field);
  }
  run.DiaInt = static_cast<double>(host::CalendarDays(last_interest, last_day));
  if (run.Debug != 0) TraceDays(records, run);

  // The year basis; on 30/360 the days are counted again.
  const std::string_view tp_ano = msp.Tp_Ano();
  run.DiaAno = YearDays(tp_ano);
  if (!OnCalendarBasis(tp_ano))
    run.DiaInt = static_cast<double>(host::Days360(last_interest, host::TruncateToWhole(run.FchFnlInt)));

  // The rate for the span.
  run.PrcInt = RateForDays(msp.I(), run.DiaAno, run.DiaInt);
  if (run.Debug != 0) TraceRate(records, run);

  // The interest, on the balance less the installment in mode V, floored
  // at 0 once traced.
  if (host::EqualsIgnoringTrailingSpaces(msp.Pag_Interes(), "V")) run.SldTtl -= run.CuotaK;
  run.VlrInt = RoundToWholeUnits(run.SldTtl * run.PrcInt);
  if (run.Debug != 0) TraceInterest(records, run);
  if (!(run.VlrInt > 0)) run.VlrInt = 0;
}

}  // namespace dorva::calc
