/*
 * Collects a schedule loan by loan and turns the result into one HTML page. Loan takes each loan's
 * periods apart into running counts, sums per period and lists for the charts, the table, the
 * warnings and the traces; Page then lets the Write methods read that state in a fixed order, one
 * section each. Counts and sums go on past the limits, while the chart, table and warning lists
 * stop growing, so the sections compare the two to say when a list is cut short. The balance chart
 * and the loan table leave here as JSON that the scripts at the end of the page draw; the
 * deduction chart is drawn here as SVG.
 */
#include "report/schedule_report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "host/real_text.h"
#include "report/html_text.h"
#include "report/page.h"
#include "report/run_report.h"
#include "run/money_text.h"
#include "schedule/schedule_outputs.h"

namespace dorva::report {
namespace {

void Text(std::string& out, std::string_view s) { AppendHtml(out, s); }

std::string PeriodText(const run::Period& p) { return run::DayText(p.first) + " to " + run::DayText(p.last); }

// Goes through the exact sum's text to a double, which is good enough for bar heights. The amounts
// printed beside the bars come from the MoneyTotal itself, not from this value.
double Value(const MoneyTotal& t) { return std::strtod(t.exact.Text().c_str(), nullptr); }

// A number for the chart's JSON data: finite, or null.
void JsonNumber(std::string& out, double v) {
  // JSON has no spelling for NaN or infinity, and one such token would make the whole data block
  // unparsable.
  if (std::isfinite(v)) {
    out += host::RealText(v);
  } else {
    out += "null";
  }
}

}  // namespace

// The name is moved in and the limits are copied, but the request is held by reference: it must
// outlive the report, since Loan, WriteGlance and WriteWhy read it.
ScheduleReport::ScheduleReport(std::string scenario_name, const schedule::ScheduleRequest& request,
                               ScheduleReportLimits limits, int decimals)
    : scenario_name_(std::move(scenario_name)), request_(request), limits_(limits), decimals_(decimals) {}

// Adds one loan to everything the page shows. The order of calls is the order of the chart's list,
// the table, the warnings and the traces, and decides which loans fall within the limits.
void ScheduleReport::Loan(const schedule::LoanSchedule& s) {
  ++loans_;
  paid_off_ += s.paid_off.has_value();
  never_paid_off_ += s.warning == schedule::Warning::kNeverPaidOff;
  lowered_ += s.lowered > 0;
  // A negative count would wrap to a huge number in the unsigned sum, so it counts as 0.
  installments_ += static_cast<std::size_t>(std::max(0, s.installments));
  // Compares the loans already charted, not the loans seen, so a loan without periods takes up no
  // place in the list.
  const bool charted = series_.size() < limits_.chart_loans;
  if (charted && !s.periods.empty()) {
    Series series{s.employee, s.loan, {}};
    series.balance.reserve(s.periods.size() + 1);
    // The first point is the balance before anything is settled, so n periods give n + 1 points.
    // Reading front() relies on the check for empty periods above.
    series.balance.emplace_back(s.periods.front().period.first, s.periods.front().move.balance_before);
    // A balance after a period is placed on the day after its last day, which is the first day of
    // the period that follows. Periods of January and February give points on January 1, February
    // 1 and March 1, with no gap between them.
    for (const schedule::PeriodLine& p : s.periods)
      series.balance.emplace_back(p.period.last + std::chrono::days{1}, p.move.balance_after);
    series_.push_back(std::move(series));
  }
  for (const schedule::PeriodLine& p : s.periods) {
    // Only periods that carry a trace are kept for the section Why, and no limit applies to this
    // list.
    if (!p.trace.empty()) explained_.push_back({s.employee, s.loan, PeriodText(p.period), p.trace});
    ++loan_periods_;
    // Periods are grouped by first day alone: the first loan to reach a day makes the entry, later
    // ones add to it. The map keeps the days sorted, which the charts, the period table and the
    // title rely on.
    PeriodSums& sums = periods_.try_emplace(p.period.first).first->second;
    sums.period = p.period;
    // A skipped period has already made its entry above, so it still shows as a period, but it
    // adds no loan and no amounts.
    if (!p.skipped) {
      ++sums.loans;
      sums.interest.Add(p.move.interest, decimals_);
      sums.capital.Add(p.move.capital, decimals_);
      sums.insurance.Add(p.move.insurance, decimals_);
    }
    if (lines_seen_++ < limits_.table_lines) {
      lines_.push_back({s.employee, s.loan, PeriodText(p.period),
                        p.skipped ? "skipped"
                        : p.due   ? "yes"
                                  : "no",
                        host::RealText(p.move.interest), host::RealText(p.move.capital),
                        host::RealText(p.move.insurance), host::RealText(p.move.balance_before),
                        host::RealText(p.move.balance_after)});
    }
  }
  // The order of the two conditions matters: the increment runs only for a loan with a warning or
  // a balance gone beyond, so warnings_ counts those loans, including the ones past the limit.
  // Swapped, it would count loans with nothing to report.
  if ((s.warning != schedule::Warning::kNone || s.beyond_balance > 0) &&
      warnings_++ < limits_.warning_loans) {
    // The employee and loan have their own columns.
    std::string why = schedule::WarningText(s, request_, false);
    const std::string beyond = schedule::BeyondBalanceText(s, false);
    // Either text may be empty; the separator goes in only when both are there.
    if (!why.empty() && !beyond.empty()) why += "; ";
    warned_.push_back({s.employee, s.loan, why + beyond});
  }
}

void ScheduleReport::WriteGlance(std::string& out) const {
  out += "<section id=\"glance\"><h2>The schedule at a glance</h2>\n<div class=\"figures\">\n";
  AppendFigure(out, "count-loans", "Loans", loans_);
  AppendFigure(out, "count-periods", "Periods", periods_.size());
  AppendFigure(out, "count-installments", "Installments due", installments_);
  AppendFigure(out, "count-paid-off", "Paid off", paid_off_);
  AppendFigure(out, "count-never-paid-off", "Never paid off", never_paid_off_);
  // Without the rule the figure would be a meaningless 0, so it is left out.
  if (request_.final_installment)
    AppendFigure(out, "count-final-installment", "Last installment lowered", lowered_);
  out +=
      "</div>\n<table id=\"schedule-totals\"><caption>Deducted over the schedule</caption>\n"
      "<thead><tr><th>Part</th><th class=\"num\">Total</th></tr></thead><tbody>\n";
  // The totals are the sums of the periods' sums: each amount is summed once.
  MoneyTotal interest, capital, insurance;
  // Adding whole MoneyTotals carries their sums along, so this table agrees with the rows of the
  // period table in WriteDeductionChart.
  for (const auto& [first, sums] : periods_) {
    interest.Add(sums.interest);
    capital.Add(sums.capital);
    insurance.Add(sums.insurance);
  }
  // The names serve both as the data-part attribute and as the visible text, and go out unescaped,
  // so they must stay plain words.
  const std::pair<const char*, const MoneyTotal*> parts[] = {
      {"interest", &interest}, {"capital", &capital}, {"insurance", &insurance}};
  MoneyTotal all;
  for (const auto& [name, total] : parts) {
    out += "<tr data-part=\"";
    out += name;
    out += "\"><td>";
    out += name;
    out += "</td><td class=\"num total\">";
    AppendTotal(out, *total, decimals_);
    out += "</td></tr>\n";
    all.Add(*total);
  }
  out += "</tbody><tfoot><tr><th>Deducted from pay</th><td class=\"num\">";
  AppendTotal(out, all, decimals_, "total-all");
  out +=
      "</td></tr></tfoot></table>\n"
      "<p class=\"legend\">Sums of the period lines of the schedule's CSV. The capital part is the one "
      "booked: a negative part (the installment did not cover the interest) counts negative, so that "
      "interest, capital and insurance add up to what is deducted from pay. ";
  out += kTotalsLegend;
  out += "</p>\n";
  if (warnings_ > 0) {
    out += "<details class=\"reason\" id=\"warnings\" open><summary>Loans to look at <span class=\"count\">";
    out += std::to_string(warnings_);
    out += warnings_ == 1 ? " loan" : " loans";
    out += "</span></summary>\n";
    // True only when the limit cut the list; the summary above gives the full count either way.
    if (warnings_ > warned_.size()) {
      out += "<p class=\"note\">The first " + std::to_string(warned_.size()) + " of " +
             std::to_string(warnings_) + ":</p>\n";
    }
    AppendLoanList(out, warned_);
    out += "</details>\n";
  }
  out += "</section>\n";
}

// Writes the list of loans, an empty SVG and the data as JSON; the drawing is left to the script
// that Page adds at the end. The element ids are the link between the two.
void ScheduleReport::WriteBalanceChart(std::string& out) const {
  out += "<section id=\"balance\"><h2>Balance over the periods</h2>\n";
  if (series_.empty()) {
    out += "<p>No loan was settled.</p></section>\n";
    return;
  }
  out +=
      "<div class=\"chart-pick\"><label for=\"chart-loans\">Loans (up to five at a time)</label>"
      "<select id=\"chart-loans\" multiple size=\"8\">";
  // An option's value is the loan's index in series_, the same as its place in the JSON array
  // "loans" below, so both loops must go through series_ in the same order. The first three loans
  // start selected.
  for (std::size_t i = 0; i < series_.size(); ++i) {
    out += "<option value=\"" + std::to_string(i) + "\"" + (i < 3 ? " selected" : "") + ">";
    Text(out, series_[i].employee);
    out += " \u00b7 ";
    Text(out, series_[i].loan);
    out += "</option>";
  }
  out += "</select></div>\n";
  if (series_.size() < loans_) {
    out += "<p class=\"note\">The list holds the first " + std::to_string(series_.size()) + " loans of " +
           std::to_string(loans_) + ".</p>\n";
  }
  out +=
      "<figure class=\"chart\"><svg id=\"balance-chart\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" "
      "width=\"900\" height=\"320\" aria-label=\"Balance over the periods\"></svg>"
      "<figcaption id=\"balance-legend\"></figcaption></figure>\n";
  // The days the chart marks: each period's first day, and the day after the last.
  std::vector<run::Day> days;
  for (const auto& [first, sums] : periods_) days.push_back(first);
  if (!periods_.empty()) days.push_back(periods_.rbegin()->second.period.last + std::chrono::days{1});
  // The points' own days are added too, since a loan's points need not fall on the days taken from
  // periods_. Each point must find its day in the list when its index is looked up below.
  for (const Series& s : series_)
    for (const auto& point : s.balance) days.push_back(point.first);
  // Sorting comes first: unique drops only neighbouring duplicates, and the lower_bound below
  // needs the order.
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  out += "<script type=\"application/json\" id=\"balance-data\">{\"days\":[";
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendScriptString(out, run::DayText(days[i]));
  }
  out += "],\"loans\":[";
  for (std::size_t i = 0; i < series_.size(); ++i) {
    const Series& s = series_[i];
    if (i > 0) out += ",\n";
    out.push_back('[');
    AppendScriptString(out, s.employee);
    out.push_back(',');
    AppendScriptString(out, s.loan);
    out += ",[";
    for (std::size_t p = 0; p < s.balance.size(); ++p) {
      if (p > 0) out.push_back(',');
      out.push_back('[');
      // Points name their day by index, which saves repeating the date for each loan. With the
      // days January 1, February 1 and March 1, a point on February 1 is written as 1. The match
      // is exact because every point's day was put into the list.
      const auto at = std::lower_bound(days.begin(), days.end(), s.balance[p].first) - days.begin();
      out += std::to_string(at);
      out.push_back(',');
      JsonNumber(out, s.balance[p].second);
      out.push_back(']');
    }
    out += "]]";
  }
  out += "]}</script>\n</section>\n";
}

// Makes two passes over the periods: the first finds the highest and lowest reach of the bars to
// fix the scale, the second draws them. The table of the same sums follows the chart.
void ScheduleReport::WriteDeductionChart(std::string& out) const {
  out += "<section id=\"deduction\"><h2>Deduction per period</h2>\n";
  if (periods_.empty()) {
    out += "<p>No period was settled.</p></section>\n";
    return;
  }
  // Bars stacked up from the axis (interest, capital, insurance); a negative
  // capital part goes below it.
  double top = 0, bottom = 0;
  struct Bar {
    double interest, capital, insurance;
  };
  std::vector<Bar> bars;
  for (const auto& [first, sums] : periods_) {
    const Bar b{Value(sums.interest), Value(sums.capital), Value(sums.insurance)};
    // A negative capital part does not shorten the stack above the axis; it only lowers the
    // bottom. Interest 100, capital -30 and insurance 5 give a top of 105 and a bottom of -30.
    top = std::max(top, b.interest + std::max(0.0, b.capital) + b.insurance);
    bottom = std::min(bottom, std::min(0.0, b.capital));
    bars.push_back(b);
  }
  // When the sums are all 0 the range would be 0 and the scale a division by zero. A top of 1 puts
  // the axis at the foot of the plot instead.
  if (!(top - bottom > 0)) top = 1;
  constexpr double kWidth = 900, kHeight = 280, kLeft = 90, kRight = 10, kTop = 10, kBottom = 40;
  const double plot_w = kWidth - kLeft - kRight, plot_h = kHeight - kTop - kBottom;
  const double scale = plot_h / (top - bottom);
  // SVG's y grows downward, so the axis lies the height of the top value below the plot's upper
  // edge. For a range of 105 to -30 the scale is 230 / 135, about 1.70, and the axis is at about
  // 188.9; the lowest bar then ends at 240, the foot of the plot.
  const double zero = kTop + top * scale;
  const double step = plot_w / static_cast<double>(bars.size());
  // Bars take 70% of their step but at least one unit, so that they stay visible in a long
  // schedule. At 1000 periods the step is 0.8 and neighbouring bars overlap slightly.
  const double bar_w = std::max(1.0, step * 0.7);
  auto num = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return std::string(buf);
  };
  out +=
      "<figure class=\"chart\"><svg id=\"deduction-chart\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" "
      "width=\"900\" height=\"280\" aria-label=\"Deduction per period\">\n";
  out += "<line class=\"axis\" x1=\"" + num(kLeft) + "\" y1=\"" + num(zero) + "\" x2=\"" +
         num(kWidth - kRight) + "\" y2=\"" + num(zero) + "\"/>\n";
  out += "<text class=\"tick\" x=\"" + num(kLeft - 6) + "\" y=\"" + num(kTop + 10) +
         "\" text-anchor=\"end\">" + run::MoneyText(std::round(top), 0) + "</text>\n";
  out += "<text class=\"tick\" x=\"" + num(kLeft - 6) + "\" y=\"" + num(zero + 4) +
         "\" text-anchor=\"end\">0</text>\n";
  std::size_t i = 0;
  // Thins out the dates under the axis: 30 periods give 30 / 12 = 2, a date at every second bar.
  // Below 24 periods each bar has its date, and the minimum of 1 keeps the modulo below from
  // dividing by zero.
  const std::size_t label_every = std::max<std::size_t>(1, bars.size() / 12);
  for (const auto& [first, sums] : periods_) {
    // bars was filled from periods_ in the same map order, so i must advance once for each period.
    const Bar& b = bars[i];
    const double x = kLeft + step * static_cast<double>(i) + (step - bar_w) / 2;
    double y = zero;
    // The class numbers match the values of Role in run_report.h, where 2 is the negative capital
    // drawn separately below.
    const std::pair<double, const char*> parts[] = {
        {b.interest, "role-0"}, {std::max(0.0, b.capital), "role-1"}, {b.insurance, "role-3"}};
    out += "<g><title>";
    const auto money = [this](const MoneyTotal& t) { return run::MoneyText(t.rounded.Text(), decimals_); };
    out += PeriodText(sums.period) + ": interest " + money(sums.interest) + ", capital " +
           money(sums.capital) + ", insurance " + money(sums.insurance);
    out += "</title>";
    for (const auto& [v, cls] : parts) {
      if (!(v > 0)) continue;
      const double h = v * scale;
      // y moves up by the part's height before it is drawn, because a rectangle is placed by its
      // upper edge; the next part then stands on this one.
      y -= h;
      out += "<rect class=\"" + std::string(cls) + "\" x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" +
             num(bar_w) + "\" height=\"" + num(h) + "\"/>";
    }
    // Hangs from the axis downward, with the sign turned because a rectangle's height must be
    // positive.
    if (b.capital < 0) {
      out += "<rect class=\"role-2\" x=\"" + num(x) + "\" y=\"" + num(zero) + "\" width=\"" + num(bar_w) +
             "\" height=\"" + num(-b.capital * scale) + "\"/>";
    }
    out += "</g>\n";
    if (i % label_every == 0) {
      out += "<text class=\"tick\" x=\"" + num(x + bar_w / 2) + "\" y=\"" + num(kHeight - kBottom + 16) +
             "\" text-anchor=\"middle\">" + run::DayText(first) + "</text>\n";
    }
    ++i;
  }
  out +=
      "</svg><figcaption><span class=\"key role-0\"></span> interest <span class=\"key role-1\"></span> "
      "capital <span class=\"key role-3\"></span> insurance <span class=\"key role-2\"></span> negative "
      "capital</figcaption></figure>\n";
  // A long schedule's list of periods starts folded.
  out += periods_.size() <= 24 ? "<details class=\"reason\" open>" : "<details class=\"reason\">";
  out += "<summary>Deducted per period, over every loan <span class=\"count\">" +
         std::to_string(periods_.size()) + " periods</span></summary>\n";
  out +=
      "<table id=\"period-totals\">\n"
      "<thead><tr><th>Period</th><th class=\"num\">Loans</th><th class=\"num\">Interest</th>"
      "<th class=\"num\">Capital</th><th class=\"num\">Insurance</th></tr></thead><tbody>\n";
  for (const auto& [first, sums] : periods_) {
    out += "<tr data-period=\"" + run::DayText(first) + "\"><td>" + PeriodText(sums.period) +
           "</td><td class=\"num\">" + std::to_string(sums.loans) + "</td>";
    for (const MoneyTotal* t : {&sums.interest, &sums.capital, &sums.insurance}) {
      out += "<td class=\"num\">";
      AppendTotal(out, *t, decimals_);
      out += "</td>";
    }
    out += "</tr>\n";
  }
  out += "</tbody></table></details>\n</section>\n";
}

// Leaves the table's body empty and writes the rows as JSON for the page's script. The amounts in
// it are unrounded; the table's data-decimals carries the places to show.
void ScheduleReport::WriteTable(std::string& out) const {
  out += "<section id=\"loans-section\"><h2>Every loan and period</h2>\n";
  if (lines_.size() < lines_seen_) {
    out += "<p class=\"note\" id=\"table-sample\">The table holds the first " +
           std::to_string(lines_.size()) + " loan periods, of " + std::to_string(lines_seen_) +
           "; the totals above are over all of them.</p>\n";
  }
  AppendTableControls(out);
  out +=
      "<table id=\"loans\" data-unit=\"lines\" data-decimals=\"" + std::to_string(decimals_) +
      "\"><thead><tr>"
      "<th>Employee</th><th>Loan</th><th>Period</th><th>Due</th>"
      "<th data-kind=\"money\" class=\"num\">Interest</th><th data-kind=\"money\" class=\"num\">Capital</th>"
      "<th data-kind=\"money\" class=\"num\">Insurance</th><th data-kind=\"money\" data-sum=\"no\" "
      "class=\"num\">Balance before</th>"
      "<th data-kind=\"money\" data-sum=\"no\" class=\"num\">Balance after</th></tr></thead><tbody></tbody>"
      "<tfoot><tr id=\"loans-sums\"></tr></tfoot></table>\n"
      "<p class=\"legend\">One line per loan and period, in the order of the scenario. A skipped period "
      "settles nothing. Amounts are rounded to the currency's unit; point at one for its exact value. The "
      "last line sums the lines shown (filter by an employee's code for the employee's), each sum of the "
      "rounded amounts. Click a heading to sort.</p>\n"
      "<script type=\"application/json\" id=\"loan-data\">[";
  bool first = true;
  for (const Line& l : lines_) {
    if (!first) out += ",\n";
    first = false;
    out.push_back('[');
    bool first_field = true;
    // The order of the fields is the order of the columns in the heading above, as the rows carry
    // no names. A column added must go into both.
    for (const std::string* f : {&l.employee, &l.loan, &l.period, &l.due, &l.interest, &l.capital,
                                 &l.insurance, &l.before, &l.after}) {
      if (!first_field) out.push_back(',');
      first_field = false;
      AppendScriptString(out, *f);
    }
    out.push_back(']');
  }
  out += "]</script>\n</section>\n";
}

// Left out entirely when no loan was asked for; when some were but none turned up with a trace,
// the section says so.
void ScheduleReport::WriteWhy(std::string& out) const {
  if (request_.explain.empty()) return;
  out +=
      "<section id=\"why\"><h2>Why</h2>\n<p>Each period of the loans explained on request "
      "(<code>--explain</code>: their trace turned on for this schedule only, the results the same), laid "
      "out step by step.</p>\n";
  if (explained_.empty()) out += "<p>No loan of the schedule is one of those asked for.</p>\n";
  for (const Explained& e : explained_) {
    out += "<details class=\"traced explained\"><summary><span class=\"code\">";
    Text(out, e.employee);
    out += "</span> <span class=\"code\">";
    Text(out, e.loan);
    out += "</span> <span class=\"period\">";
    Text(out, e.period);
    out += "</span></summary>\n";
    AppendTraceLayout(out, e.trace, {e.employee, e.loan});
    out += "</details>\n";
  }
  out += "</section>\n";
}

// Changes nothing in the report, and is meant to be called once the last loan has been fed in,
// since it shows whatever has been gathered so far.
std::string ScheduleReport::Page() const {
  std::string out;
  // A rough guess at the size, to spare regrowing the string: 50000 lines reserve about 6 MB. A
  // longer page still works.
  out.reserve(lines_.size() * 120 + std::size_t{64} * 1024);
  std::string title = "Schedule";
  // The map is sorted by first day, so its ends give the span of the schedule. With no periods the
  // title stays the bare word.
  if (!periods_.empty()) {
    title += " from " + run::DayText(periods_.begin()->first) + " to " +
             run::DayText(periods_.rbegin()->second.period.last);
  }
  BeginPage(out, title);
  out += "<header><h1 id=\"title\">";
  Text(out, title);
  out += "</h1><p>Scenario <span class=\"code\" id=\"scenario-name\">";
  Text(out, scenario_name_);
  out += "</span></p></header>\n<main>\n";
  WriteGlance(out);
  WriteBalanceChart(out);
  WriteDeductionChart(out);
  WriteTable(out);
  WriteWhy(out);
  out += "</main>\n";
  // Both scripts are handed to EndPage after the sections, so the tables and JSON blocks they work
  // on come before them in the page.
  std::string script(kTableScript);
  script += kBalanceChartScript;
  EndPage(out, script);
  return out;
}

}  // namespace dorva::report
