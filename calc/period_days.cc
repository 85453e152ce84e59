/*
 * Builds the payroll period from its two records: first day, end with its February allowance, and
 * a day count capped by tnm:dias_p.
 */
#include "calc/period_days.h"

#include "host/day_count.h"
#include "host/truncate.h"

namespace dorva::calc {
namespace {

std::int32_t DaysPaid(host::DayNumber first, host::DayNumber last, const host::TnmRecord& tnm) {
  auto days = static_cast<std::int32_t>(host::PeriodDays(first, last));
  const double paid = tnm.dias_p();
  // The cap is compared before it is truncated: against 15 days, 14.5 gives 14, while 15.5 leaves
  // 15.
  if (paid < days) days = host::TruncateToWhole(paid);
  return days;
}

}  // namespace

PaidPeriod ReadPaidPeriod(const host::CprRecord& cpr, const host::TnmRecord& tnm) {
  const host::DayNumber first = cpr.F_Ini();
  const codec::PackedDate end_field = cpr.F_Fin_Field();
  const host::DayNumber end_day = host::DayNumberFromDate(end_field);
  const PeriodEnd end{end_day, host::FebruaryAllowance(end_field, end_day)};
  return {first, end, end_field, DaysPaid(first, end.day, tnm)};
}

}  // namespace dorva::calc
