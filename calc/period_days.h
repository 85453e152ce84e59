// period_days.h: the payroll period's days as the steps read them from the
// records: the days paid, and the period's end with its February
// allowance. Pure functions of the records, callable from any thread.
#ifndef DORVA_CALC_PERIOD_DAYS_H_
#define DORVA_CALC_PERIOD_DAYS_H_

#include <cstdint>

#include "dorva/field_codec.hpp"
#include "host/day_count.h"
#include "host/day_number.h"
#include "host/records.h"

namespace dorva::calc {

// CPR:F_Fin as a day number, and its February allowance (DiasExc).
struct PeriodEnd {
  host::DayNumber day;
  std::int32_t february_excess;
};
// In line: every call's due control reads it.
inline PeriodEnd ReadPeriodEnd(const host::CprRecord& cpr) {
  const codec::PackedDate field = cpr.F_Fin_Field();
  const host::DayNumber day = host::DayNumberFromDate(field);
  return {day, host::FebruaryAllowance(field, day)};
}

// The period as the steps of a due installment count it, each date
// converted once.
struct PaidPeriod {
  host::DayNumber first;        // CPR:F_Ini
  PeriodEnd end;                // CPR:F_Fin
  codec::PackedDate end_field;  // CPR:F_Fin as stored
  // DiaPrd: the days from CPR:F_Ini to CPR:F_Fin, both included; when
  // tnm:dias_p is less (compared as reals), tnm:dias_p truncated.
  std::int32_t days_paid;
};
PaidPeriod ReadPaidPeriod(const host::CprRecord& cpr, const host::TnmRecord& tnm);

}  // namespace dorva::calc

#endif  // DORVA_CALC_PERIOD_DAYS_H_
