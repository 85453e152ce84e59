#include "calc/period_days.h"

#include "host/truncate.h"

namespace dorva::calc {
namespace {

constexpr unsigned kFebruary = 2;
constexpr unsigned kFirstExcessDay = 28;
constexpr std::int32_t kDaysOfFullMonth = 30;

}  // namespace

std::int32_t PeriodDaysPaid(const host::CprRecord& cpr, const host::TnmRecord& tnm) {
  std::int32_t days = cpr.F_Fin() - cpr.F_Ini() + 1;
  const double paid = tnm.dias_p();
  if (paid < days) days = host::TruncateToWhole(paid);
  return days;
}

PeriodEnd ReadPeriodEnd(const host::CprRecord& cpr) {
  const codec::PackedDate field = cpr.F_Fin_Field();
  const host::DayNumber day = host::DayNumberFromDate(field);
  if (day > 0 && field.month == kFebruary && field.day >= kFirstExcessDay)
    return {day, kDaysOfFullMonth - static_cast<std::int32_t>(field.day)};
  return {day, 0};
}

}  // namespace dorva::calc
