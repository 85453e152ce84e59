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

std::int32_t FebruaryExcessDays(host::DayNumber period_end) {
  if (period_end <= 0) return 0;
  const host::CivilDate end = host::CivilFromDays(period_end);
  if (end.month == kFebruary && end.day >= kFirstExcessDay)
    return kDaysOfFullMonth - static_cast<std::int32_t>(end.day);
  return 0;
}

}  // namespace dorva::calc
