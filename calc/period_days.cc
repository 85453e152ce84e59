/*
 * Turns the period's two record dates and its paid-days limit into one PaidPeriod.
 */
#include "calc/period_days.h"

#include "host/day_count.h"

namespace dorva::calc {

PaidPeriod ReadPaidPeriod(const host::CprRecord& cpr, const host::TnmRecord& tnm) {
  const host::DayNumber first = cpr.F_Ini();
  const codec::PackedDate end_field = cpr.F_Fin_Field();
  const host::DayNumber end_day = host::DayNumberFromDate(end_field);
  const PeriodEnd end{end_day, host::FebruaryAllowance(end_field, end_day)};
  // PaidDays gets the real end day; the February allowance stays apart in `end` for callers to
  // add.
  return {first, end, end_field, host::PaidDays(first, end.day, tnm.dias_p())};
}

}  // namespace dorva::calc
