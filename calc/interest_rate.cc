/*
 * Maps a loan's year-basis text to the days of its interest year, and an annual percentage to the
 * unrounded fraction of the balance charged for a span.
 */
#include "calc/interest_rate.h"

#include "host/day_count.h"
#include "host/text.h"

namespace dorva::calc {
namespace {

constexpr double kPercent = 100;

}  // namespace

bool OnCalendarBasis(std::string_view tp_ano) { return host::EqualsIgnoringTrailingSpaces(tp_ano, "J"); }

double YearDays(std::string_view tp_ano) {
  return OnCalendarBasis(tp_ano) ? host::kCalendarYearDays : host::kYear360Days;
}

double RateForDays(double percent, double year_days, double days) {
  return percent / kPercent / year_days * days;
}

}  // namespace dorva::calc
