// money_cells.h: amounts and totals as the report pages show them, by the
// one display rule (run/money_text.h): each amount rounded to the
// currency's unit with its exact value as the element's title; each total
// the sum of the rounded amounts (what a pay slip adds up), its exact sum
// as title, and beside it where rounding the exact sum gives another
// figure. Used by the run and schedule reports; one thread at a time.
#ifndef DORVA_REPORT_MONEY_CELLS_H_
#define DORVA_REPORT_MONEY_CELLS_H_

#include <string>
#include <string_view>

#include "run/decimal_total.h"

namespace dorva::report {

using run::DecimalTotal;

// A sum of amounts, exact and of the amounts rounded.
struct MoneyTotal {
  DecimalTotal exact;
  DecimalTotal rounded;
  void Add(double amount, int decimals);
  // The same, `text` the amount's shortest text (host::FormatReal).
  void Add(double amount, std::string_view text, int decimals);
  void Add(const MoneyTotal& other);
  void Subtract(const MoneyTotal& other);
};

// <span class="money" title="EXACT">ROUNDED</span>.
void AppendMoney(std::string& out, double amount, int decimals);

// The rounded sum in a span titled with the exact sum (the span's id
// `id` when not empty), then, where the exact sum rounds to another
// figure, <span class="exact">exact EXACT</span>.
void AppendTotal(std::string& out, const MoneyTotal& total, int decimals, const std::string& id = {});

// The legend's words for the totals.
extern const char kTotalsLegend[];

}  // namespace dorva::report

#endif  // DORVA_REPORT_MONEY_CELLS_H_
