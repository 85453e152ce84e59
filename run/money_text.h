// money_text.h: an amount as a person reads it, the one display rule of
// every page and terminal table: rounded to the currency's smallest unit
// (`decimals` places, two unless the payroll says otherwise), half away
// from zero on the amount's exact decimal text (the shortest text that
// reads back as the double, so 7.345 shows 7.35), thousands grouped by
// commas, a full stop as decimal point: "1,234,567.89". The exact value
// stays in the CSV, the JSON and the store. Pure, callable from any thread.
//
//   MoneyText(7.348319999999999, 2)  -> "7.35"
//   MoneyText("661754.2415919999999995", 2) -> "661,754.24"
#ifndef DORVA_RUN_MONEY_TEXT_H_
#define DORVA_RUN_MONEY_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace dorva::run {

inline constexpr int kMoneyDecimals = 2;     // the default smallest unit: a hundredth
inline constexpr int kMaxMoneyDecimals = 9;  // the most a currency setting may ask

// The exact decimal `exact` (an optional minus sign, digits, an optional
// point and digits: what host::RealText and the report's exact totals
// write) rounded to `decimals` places, every place written, no grouping:
// "1234.50"; a negative amount that rounds to nothing is "0.00". Any other
// text ("nan", "inf") comes back as it is.
std::string RoundedDecimal(std::string_view exact, int decimals);

// RoundedDecimal with the thousands grouped.
std::string MoneyText(std::string_view exact, int decimals);
std::string MoneyText(double amount, int decimals);

// The amount rounded as above, as a count of the smallest unit (735 for
// 7.345 at 2 decimals), found without making its text: false when the
// amount has more than 9 decimals, is not finite or is too large for the
// count; RoundedDecimal of its text then gives the figure.
bool RoundedUnits(double amount, int decimals, std::int64_t& units);

// A count of the smallest unit as MoneyText shows it.
std::string UnitsText(std::int64_t units, int decimals);

}  // namespace dorva::run

#endif  // DORVA_RUN_MONEY_TEXT_H_
