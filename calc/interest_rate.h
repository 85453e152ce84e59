// interest_rate.h: the year basis of a loan and the rate of interest for a
// span of days, as both interest methods charge them. Pure, callable from
// any thread.
//
//   calc::YearDays("J")              // 365.25; "j", " J" and blank give 360
//   calc::RateForDays(24, 360, 30)   // 0.02: 24 % a year for 30 of 360 days
#ifndef DORVA_CALC_INTEREST_RATE_H_
#define DORVA_CALC_INTEREST_RATE_H_

#include <string_view>

namespace dorva::calc {

// Whether MSP:Tp_Ano asks for calendar days over a year of 365.25: it is
// "J" (case-sensitive, trailing spaces ignored). Anything else is the
// 30/360 basis.
bool OnCalendarBasis(std::string_view tp_ano);

// DiaAno: the days of the interest year of MSP:Tp_Ano, 365.25 or 360.
double YearDays(std::string_view tp_ano);

// PrcInt: the fraction of the balance charged for `days` at the annual
// rate `percent`: percent / 100 / year_days x days, in this order.
double RateForDays(double percent, double year_days, double days);

}  // namespace dorva::calc

#endif  // DORVA_CALC_INTEREST_RATE_H_
