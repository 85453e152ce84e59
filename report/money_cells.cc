#include "report/money_cells.h"

#include <algorithm>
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

namespace {

// An amount's shortest text rounded as run::RoundedDecimal rounds it (half
// away from zero on its digits), as a count of units of `decimals` places
// (at most 9): false for any other text, and from 10^15 units on, so that
// the rounded amount, of at most 15 digits, is the one its nearest double
// shows, as MoneyTotal::Add(double, int) adds it.
bool RoundedUnitsOfText(std::string_view text, int decimals, std::int64_t& units) {
  constexpr std::int64_t kMost = 1000000000000000;  // 10^15
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  i += negative ? 1 : 0;
  if (i == text.size()) return false;
  std::int64_t kept = 0;
  int read = -1;  // decimals read; -1 before the point
  bool up = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && read < 0) {
      read = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    if (read >= decimals) {
      if (read == decimals) up = c >= '5';
      ++read;
      continue;
    }
    kept = kept * 10 + (c - '0');
    if (kept >= kMost) return false;
    if (read >= 0) ++read;
  }
  for (int d = read < 0 ? 0 : std::min(read, decimals); d < decimals; ++d) {
    kept *= 10;
    if (kept >= kMost) return false;
  }
  kept += up ? 1 : 0;
  if (kept >= kMost) return false;
  units = negative ? -kept : kept;
  return true;
}

}  // namespace

void MoneyTotal::Add(double amount, std::string_view text, int decimals) {
  exact.Add(amount, text);
  std::int64_t units = 0;
  if ((decimals >= 0 && decimals <= run::kMaxMoneyDecimals && RoundedUnitsOfText(text, decimals, units)) ||
      run::RoundedUnits(amount, decimals, units)) {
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
