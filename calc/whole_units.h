// whole_units.h: rounding of amounts to whole units, as the balance on
// which interest is charged and the interest are rounded. Pure, callable
// from any thread.
#ifndef DORVA_CALC_WHOLE_UNITS_H_
#define DORVA_CALC_WHOLE_UNITS_H_

namespace dorva::calc {

// Decimal rounding to the nearest whole unit, halves away from zero. The
// decimal value is rounded, not its binary approximation: the value is
// first taken to 15 significant digits, so 5.499999999999999 (the double
// nearest to a product whose decimal value is 5.5) gives 6; from 10^14 on,
// where 15 digits hold no decimal, the value is rounded as it is. Values
// that are not finite are returned as they are.
double RoundToWholeUnits(double v);

}  // namespace dorva::calc

#endif  // DORVA_CALC_WHOLE_UNITS_H_
