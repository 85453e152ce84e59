// money_text.h: an amount as a person reads it: rounded to the currency's
// smallest unit (`digits` decimals, the store's currency setting) with its
// thousands grouped, "1,234,567.89". The exact value stays in the CSV, the
// JSON and the store. Pure, callable from any thread.
#ifndef DORVA_CLI_MONEY_TEXT_H_
#define DORVA_CLI_MONEY_TEXT_H_

#include <string>

namespace dorva::cli {

// "nan", "inf" and "-inf" for what is not a number.
std::string MoneyText(double amount, int digits);

}  // namespace dorva::cli

#endif  // DORVA_CLI_MONEY_TEXT_H_
