// period_days.h: the day counts of the payroll period that several steps
// share. Pure functions of the records, callable from any thread.
#ifndef DORVA_CALC_PERIOD_DAYS_H_
#define DORVA_CALC_PERIOD_DAYS_H_

#include <cstdint>

#include "host/day_number.h"
#include "host/records.h"

namespace dorva::calc {

// Days from CPR:F_Ini to CPR:F_Fin, both included; when tnm:dias_p is less
// (compared as reals), tnm:dias_p truncated.
std::int32_t PeriodDaysPaid(const host::CprRecord& cpr, const host::TnmRecord& tnm);

// CPR:F_Fin as a day number, and its February allowance: 30 minus its
// day when it falls in February on the 28th or later (2 for the 28th, 1
// for the 29th), else 0; also 0 when it holds no date. The day and month
// are the field's own: a field that holds a date stores the day and month
// of its day number.
struct PeriodEnd {
  host::DayNumber day;
  std::int32_t february_excess;
};
PeriodEnd ReadPeriodEnd(const host::CprRecord& cpr);

}  // namespace dorva::calc

#endif  // DORVA_CALC_PERIOD_DAYS_H_
