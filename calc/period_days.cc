#include "calc/period_days.h"

#include "host/day_count.h"
#include "host/truncate.h"

namespace dorva::calc {

std::int32_t PeriodDaysPaid(const host::CprRecord& cpr, const host::TnmRecord& tnm) {
  auto days = static_cast<std::int32_t>(host::PeriodDays(cpr.F_Ini(), cpr.F_Fin()));
  const double paid = tnm.dias_p();
  if (paid < days) days = host::TruncateToWhole(paid);
  return days;
}

PeriodEnd ReadPeriodEnd(const host::CprRecord& cpr) {
  const codec::PackedDate field = cpr.F_Fin_Field();
  return {host::DayNumberFromDate(field), host::FebruaryAllowance(field)};
}

}  // namespace dorva::calc
