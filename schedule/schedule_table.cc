/*
 * Renders loan schedules as aligned text for a terminal, and holds the wording of warnings and
 * flags that the CSV and JSON outputs share. Append builds a loan's whole block: name, heading,
 * period lines, totals and how the loan ended. Loan writes that block, reusing the text made
 * beside the settling when there is one. The free functions at the end work from the schedule's
 * data alone and keep no state.
 */
#include <cstdio>

#include "host/real_text.h"
#include "run/money_text.h"
#include "schedule/schedule_outputs.h"

namespace dorva::schedule {
namespace {

constexpr int kDueWidth = 5;
// As long as the longest heading, "balance before" (14 characters); a smaller width would push the
// headings out of line with shorter amounts.
constexpr int kAmountWidth = 14;

// Two spaces, then `text` right-aligned in `width`; a longer text pushes
// the rest of the line on, never into its neighbour.
void Cell(std::string& out, const std::string& text, int width) {
  out += "  ";
  for (int n = static_cast<int>(text.size()); n < width; ++n) out.push_back(' ');
  out += text;
}

void Amounts(std::string& out, std::initializer_list<double> values, int decimals) {
  for (const double v : values) Cell(out, run::MoneyText(v, decimals), kAmountWidth);
}

std::string PeriodText(const run::Period& p) { return run::DayText(p.first) + " to " + run::DayText(p.last); }

std::string Periods(int n) { return std::to_string(n) + (n == 1 ? " period" : " periods"); }

std::string Heading() {
  // The label is padded to the width of a period line's start: with ten-character dates, 2 + 10 +
  // 4 + 10 = 26 characters. The total line's label is padded likewise, so the three must change
  // together.
  std::string h = "  period                  ";
  Cell(h, "due", kDueWidth);
  for (const char* name : {"interest", "capital", "insurance", "balance before", "balance after"})
    Cell(h, name, kAmountWidth);
  return h + '\n';
}

}  // namespace

void ScheduleTable::Loan(const LoanSchedule& s) {
  // The blank line between loans is written here, not in Append, which may run on any thread and
  // can't tell which loan comes first.
  if (!first_) out_.Write("\n");
  first_ = false;
  out_.Write(TextOf(s, text_));
}

void ScheduleTable::Append(const LoanSchedule& s, std::string& text) const {
  text += s.employee + ' ' + s.loan + '\n';
  text += Heading();
  for (const PeriodLine& p : s.periods) {
    text += "  " + PeriodText(p.period);
    if (p.skipped) {
      text += "  skipped\n";
      continue;
    }
    Cell(text, p.due ? "yes" : "no", kDueWidth);
    Amounts(text,
            {p.move.interest, p.move.capital, p.move.insurance, p.move.balance_before, p.move.balance_after},
            decimals_);
    // Tested before beyond_balance, in the same order as FlagName, so a period with both shows the
    // lowered installment.
    if (p.final_installment) {
      text += "  installment " + run::MoneyText(p.final_installment->used, decimals_) + ", not " +
              run::MoneyText(p.final_installment->given, decimals_);
    } else if (p.beyond_balance) {
      text += "  beyond the balance";
    }
    text += '\n';
  }
  text += "  total                   ";
  Cell(text, std::to_string(s.installments), kDueWidth);
  // The balances are not summed: periods going 100 to 60 and 60 to 20 give 100 and 20 on the total
  // line.
  const double before = s.periods.empty() ? 0 : s.periods.front().move.balance_before;
  const double after = s.periods.empty() ? 0 : s.periods.back().move.balance_after;
  Amounts(text, {s.interest, s.capital, s.insurance, before, after}, decimals_);
  text += '\n';
  if (s.paid_off) {
    text += "  paid off in " + PeriodText(s.periods[*s.paid_off].period) + '\n';
  } else if (s.warning == Warning::kNeverPaidOff) {
    text += "  never paid off: stopped after " + PeriodText(s.periods.back().period) + '\n';
  } else {
    // Also reached by a loan without a warning whose periods ended before it was paid off.
    text += "  not paid off\n";
  }
}

std::string WarningText(const LoanSchedule& s, const ScheduleRequest& request, bool named) {
  if (s.warning == Warning::kNone) return "";
  const std::string who = named ? s.employee + ' ' + s.loan + ": " : "";
  // Shared by two of the cases below. Without a period count in the request the limit named is
  // kMaxPeriods, so it reads "not paid off within 600 periods".
  const std::string end = s.paid_off
                              ? "paid off in " + PeriodText(s.periods[*s.paid_off].period)
                              : "not paid off within " + Periods(request.periods.value_or(kMaxPeriods));
  switch (s.warning) {
    case Warning::kNone:
      return "";
    case Warning::kBalanceDoesNotFall:
      return who + "the balance does not fall in " + PeriodText(s.periods[s.warning_period].period) +
             " (the installment does not cover the interest, or no capital part is posted); " + end;
    case Warning::kNeverPaidOff:
      // Two different periods are named: warning_period, where the balance first failed to fall,
      // and the last one, where the schedule stopped. Both index into periods, which must not be
      // empty here.
      return who + "never paid off: the balance has not fallen since " +
             PeriodText(s.periods[s.warning_period].period) +
             " (the installment does not cover the interest, or no capital part is posted); stopped at " +
             host::RealText(s.periods.back().move.balance_after) + " after " +
             PeriodText(s.periods.back().period);
    case Warning::kNotPaidOff:
      return who + end;
    case Warning::kAlreadyPaidOff:
      return who + "the balance is already " +
             host::RealText(s.periods[s.warning_period].move.balance_before) + " before " +
             PeriodText(s.periods[s.warning_period].period) + ", settled in that period only";
  }
  return "";
}

std::string BeyondBalanceText(const LoanSchedule& s, bool named) {
  for (const PeriodLine& p : s.periods) {
    if (!p.beyond_balance) continue;
    // Returns at the first match, so later such periods go unmentioned. A capital part of 120 on a
    // balance of 100 is reported as ending at -20.
    return (named ? s.employee + ' ' + s.loan + ": " : std::string()) + "the capital part " +
           host::RealText(p.move.capital) + " of " + PeriodText(p.period) + " goes beyond the balance " +
           host::RealText(p.move.balance_before) + ", which ends at " + host::RealText(p.move.balance_after);
  }
  return "";
}

std::string_view FlagName(const PeriodLine& p) {
  if (p.final_installment) return "final_installment";
  if (p.beyond_balance) return "beyond_balance";
  return "";
}

// The CSV and JSON outputs both take their warning from here, so rewording a name changes what
// their readers must match. The views point at string literals and stay valid after the call.
std::string_view WarningName(Warning w) {
  switch (w) {
    case Warning::kNone:
      return "";
    case Warning::kBalanceDoesNotFall:
      return "balance does not fall";
    case Warning::kNeverPaidOff:
      return "never paid off";
    case Warning::kNotPaidOff:
      return "not paid off";
    case Warning::kAlreadyPaidOff:
      return "already paid off";
  }
  return "";
}

}  // namespace dorva::schedule
