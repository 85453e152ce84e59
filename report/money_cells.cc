#include "report/money_cells.h"

#include <cstdint>
#include <cstdlib>

#include "host/real_text.h"
#include "report/html_text.h"
#include "run/money_text.h"

namespace dorva::report {

void MoneyTotal::Add(double amount, int decimals) {
  exact.Add(amount);
  std::int64_t units = 0;
  if (run::RoundedUnits(amount, decimals, units)) {
    rounded.AddUnits(units, decimals);
  } else {
    // Beyond the count of units: the rounded text read back, which holds
    // every digit of any amount short of 15 significant ones.
    rounded.Add(std::strtod(run::RoundedDecimal(host::RealText(amount), decimals).c_str(), nullptr));
  }
}

void MoneyTotal::Add(double amount, std::string_view text, int decimals) {
  exact.Add(amount, text);
  std::int64_t units = 0;
  if (run::RoundedUnits(amount, decimals, units)) {
    rounded.AddUnits(units, decimals);
  } else {
    rounded.Add(std::strtod(run::RoundedDecimal(text, decimals).c_str(), nullptr));
  }
}

void MoneyTotal::Add(const MoneyTotal& other) {
  exact.Add(other.exact);
  rounded.Add(other.rounded);
}

void MoneyTotal::Subtract(const MoneyTotal& other) {
  exact.Subtract(other.exact);
  rounded.Subtract(other.rounded);
}

void AppendMoney(std::string& out, double amount, int decimals) {
  out += "<span class=\"money\" title=\"";
  out += host::RealText(amount);
  out += "\">";
  out += run::MoneyText(amount, decimals);
  out += "</span>";
}

void AppendTotal(std::string& out, const MoneyTotal& total, int decimals, const std::string& id) {
  const std::string exact = total.exact.Text();
  const std::string shown = run::MoneyText(total.rounded.Text(), decimals);
  out += "<span class=\"money\"";
  if (!id.empty()) {
    out += " id=\"";
    AppendHtml(out, id);
    out += "\"";
  }
  out += " title=\"";
  out += exact;
  out += "\">";
  out += shown;
  out += "</span>";
  if (run::MoneyText(exact, decimals) != shown) {
    out += " <span class=\"exact\">exact ";
    out += exact;
    out += "</span>";
  }
}

const char kTotalsLegend[] =
    "Amounts are shown rounded to the currency's unit (half away from zero), thousands grouped; each "
    "amount's exact value, as the results CSV holds it, is its title (point at it). Each total is the sum "
    "of the rounded amounts, as a pay slip adds them up; where the exact total rounds to another figure it "
    "is shown beside it (\"exact\"). Which amount reaches the pay slip, and how it is rounded, is the "
    "payroll's business: the results CSV keeps every amount exact.";

}  // namespace dorva::report
