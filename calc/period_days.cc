#include "calc/period_days.h"

#include "host/day_count.h"
#include "host/truncate.h"

namespace dorva::calc {
namespace {

std::int32_t DaysPaid(host::DayNumber first, host::DayNumber last, const host::TnmRecord& tnm) {
  auto days = static_cast<std::int32_t>(host::PeriodDays(first, last));
  const double paid = tnm.dias_p();
  if (paid < days) days = host::TruncateToWhole(paid);
  return days;
}

}  // namespace

PeriodEnd ReadPeriodEnd(const host::CprRecord& cpr) {
  const codec::PackedDate field = cpr.F_Fin_Field();
  return {host::DayNumberFromDate(field), host::FebruaryAllowance(field)};
}

PaidPeriod ReadPaidPeriod(const host::CprRecord& cpr, const host::TnmRecord& tnm) {
  const host::DayNumber first = cpr.F_Ini();
  const codec::PackedDate end_field = cpr.F_Fin_Field();
  const PeriodEnd end{host::DayNumberFromDate(end_field), host::FebruaryAllowance(end_field)};
  return {first, end, end_field, DaysPaid(first, end.day, tnm)};
}

}  // namespace dorva::calc
