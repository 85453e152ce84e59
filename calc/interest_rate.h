// interest_rate.h: the year basis of a loan and the rate of interest for a
// span of days, as both interest methods charge them. Pure, callable from
// any thread.
//
//   calc::YearDays("J")              // 365.25; "j", " J" and blank give 360
//   calc::RateForDays(24, 360, 30)   // 0.02: 24 % a year for 30 of 360 days
#ifndef DORVA_CALC_INTEREST_RATE_H_
#define DORVA_CALC_INTEREST_RATE_H_

#include <string_view>

#include "host/day_count.h"
#include "host/text.h"

namespace dorva::calc {

// In line, all three: each interest method asks for them once a call.

// Whether MSP:Tp_Ano asks for calendar days over a year of 365.25: it is
// "J" (case-sensitive, trailing spaces ignored). Anything else is the
// 30/360 basis.
inline bool OnCalendarBasis(std::string_view tp_ano) {
  return host::EqualsIgnoringTrailingSpaces(tp_ano, "J");
}

// DiaAno: the days of the interest year of MSP:Tp_Ano, 365.25 or 360.
inline double YearDays(std::string_view tp_ano) {
  return OnCalendarBasis(tp_ano) ? host::kCalendarYearDays : host::kYear360Days;
}

// PrcInt: the fraction of the balance charged for `days` at the annual
// rate `percent`: percent / 100 / year_days x days, in this order.
inline double RateForDays(double percent, double year_days, double days) {
  constexpr double kPercent = 100;
  return percent / kPercent / year_days * days;
}

}  // namespace dorva::calc

#endif  // DORVA_CALC_INTEREST_RATE_H_
