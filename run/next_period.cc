/*
 * Works out the payroll period that follows a settled one and builds the scenario for it. Dates
 * are read from the scenario's packed fields into calendar days, and the next period's end and
 * paid days are derived from them. As the run hands on each outcome, NextPeriodLoans::Settled has
 * NextLoan apply the posted rows to a copy of the loan and gathers the copies that are not paid
 * off. MakeNextScenario then joins those loans to the old settings under the new period, so it
 * belongs after the last loan has been settled.
 */
#include "run/next_period.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dorva/field_codec.hpp"
#include "dorva/layout.h"
#include "scenario/scenario_writer.h"

namespace dorva::run {
namespace {

using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;
using std::chrono::year_month_day_last;

constexpr unsigned kHalfMonthLastDay = 15;

codec::PackedDate Packed(Day d) {
  const year_month_day ymd{d};
  return {static_cast<std::uint8_t>(unsigned{ymd.day()}), static_cast<std::uint8_t>(unsigned{ymd.month()}),
          static_cast<std::uint16_t>(int{ymd.year()})};
}

// The day of a date field; nullopt when it holds no real date.
std::optional<Day> FromPacked(codec::PackedDate p) {
  if (p.year > 9999) return std::nullopt;  // beyond what std::chrono::year holds for sure
  const year_month_day ymd{year{p.year}, month{p.month}, day{p.day}};
  // An impossible date such as 31 April fails ok() and is refused, not moved to a nearby day.
  if (p.IsEmpty() || !ymd.ok()) return std::nullopt;
  return Day{ymd};
}

Day LastOfMonth(Day d) {
  const year_month_day ymd{d};
  return Day{year_month_day_last{ymd.year(), std::chrono::month_day_last{ymd.month()}}};
}

// The end of the calendar period of `every` that holds `d`.
Day PeriodEnd(Day d, Cadence every) {
  const year_month_day ymd{d};
  // With half-months the 10th gives the 15th, while the 16th falls through to the month's last
  // day.
  if (every == Cadence::kHalfMonth && unsigned{ymd.day()} <= kHalfMonthLastDay)
    return Day{ymd.year() / ymd.month() / day{kHalfMonthLastDay}};
  return LastOfMonth(d);
}

}  // namespace

std::optional<Cadence> ParseCadence(std::string_view text) {
  if (text == "month") return Cadence::kMonth;
  if (text == "half-month") return Cadence::kHalfMonth;
  return std::nullopt;
}

std::string_view CadenceName(Cadence every) { return every == Cadence::kMonth ? "month" : "half-month"; }

std::string DayText(Day d) {
  const int y = int{year_month_day{d}.year()};
  if (y >= 0 && y <= 9999) return scenario::DateText(Packed(d));
  // A year the scenario cannot name keeps all its digits, and its sign.
  codec::PackedDate month_and_day = Packed(d);
  // Any year DateText can write will do here, because substr(4) drops its four characters and the
  // real year goes in front.
  month_and_day.year = 1;
  return std::to_string(y) + scenario::DateText(month_and_day).substr(4);
}

std::optional<Period> ScenarioPeriod(const scenario::Scenario& s) {
  const auto first = FromPacked(codec::LoadDate(s.cpr.data() + DORVA_CPR_F_INI));
  const auto last = FromPacked(codec::LoadDate(s.cpr.data() + DORVA_CPR_F_FIN));
  if (!first || !last || *last < *first) return std::nullopt;
  return Period{*first, *last, codec::LoadReal(s.tnm.data() + DORVA_TNM_DIAS_P)};
}

void SetPeriod(scenario::Scenario& s, const Period& p) {
  codec::StoreDate(s.cpr.data() + DORVA_CPR_F_INI, Packed(p.first));
  codec::StoreDate(s.cpr.data() + DORVA_CPR_F_FIN, Packed(p.last));
  codec::StoreReal(s.tnm.data() + DORVA_TNM_DIAS_P, p.days_paid);
}

Cadence CadenceOf(const Period& p) {
  const year_month_day a{p.first};
  const year_month_day b{p.last};
  const bool same_month = a.year() == b.year() && a.month() == b.month();
  const bool first_half = unsigned{a.day()} == 1 && unsigned{b.day()} == kHalfMonthLastDay;
  const bool second_half = unsigned{a.day()} == kHalfMonthLastDay + 1 && p.last == LastOfMonth(p.last);
  // Only an exact half, 1-15 or 16 to the month's end, counts as a half-month; any other span,
  // such as 1-10, is taken as monthly.
  return same_month && (first_half || second_half) ? Cadence::kHalfMonth : Cadence::kMonth;
}

double DaysPaid(Day first, Day last) {
  auto day30 = [](Day d) {
    const unsigned n = unsigned{year_month_day{d}.day()};
    return d == LastOfMonth(d) || n > 30 ? 30 : static_cast<int>(n);
  };
  const year_month_day a{first};
  const year_month_day b{last};
  const int months = (int{b.year()} - int{a.year()}) * 12 +
                     (static_cast<int>(unsigned{b.month()}) - static_cast<int>(unsigned{a.month()}));
  // The last day counts as above; the first as its own day of the month, a
  // 31st as the 30th. A first day at the end of February stays itself, so
  // that February split in two still pays 30 days (1-27 and 28: 27 + 3).
  const int from = static_cast<int>(unsigned{a.day()}) > 30 ? 30 : static_cast<int>(unsigned{a.day()});
  // Both ends count, hence the 1 added. For 16 to 28 February in a common year the last day counts
  // as 30, giving 30 - 16 + 1 = 15; the whole of January gives 30 - 1 + 1 = 30.
  return months * 30 + day30(last) - from + 1;
}

std::optional<Period> CalendarPeriodStarting(Day first, Cadence every) {
  const unsigned d = unsigned{year_month_day{first}.day()};
  if (d != 1 && !(every == Cadence::kHalfMonth && d == kHalfMonthLastDay + 1)) return std::nullopt;
  const Day last = PeriodEnd(first, every);
  return Period{first, last, DaysPaid(first, last)};
}

std::optional<Period> FollowingPeriod(Day last, Cadence every) {
  // Checked before the addition below, so the first day never passes kLastDay.
  if (last >= kLastDay) return std::nullopt;
  const Day first = last + days{1};
  // The end is the calendar's, even when the first day falls mid-period: after 10 March a monthly
  // period runs from 11 to 31 March and pays 30 - 11 + 1 = 20 days.
  const Day end = PeriodEnd(first, every);
  return Period{first, end, DaysPaid(first, end)};
}

PeriodMove NextLoan(scenario::LoanImage& loan, std::span<const PostedRow> rows, const dorva_call_facts& facts,
                    const Period& settled) {
  // The rows of a call come in the order of its steps: interest, capital,
  // insurance, each only when posted. The facts say which were.
  const bool capital_row =
      facts.capital_concept == DORVA_CAPITAL_K || facts.capital_concept == DORVA_CAPITAL_KN;
  const bool insurance_row = facts.insurance_outcome == DORVA_INSURANCE_POSTED;
  const std::size_t later_rows = (capital_row ? 1 : 0) + (insurance_row ? 1 : 0);
  // No fact read here tells of an interest row, so it is inferred from a surplus: with two rows, a
  // capital row and no insurance, later_rows is 1 and rows[0] must be interest.
  const bool interest_row = rows.size() > later_rows;
  std::size_t next = 0;
  PeriodMove move;
  if (interest_row) move.interest = rows[next++].amount;
  if (capital_row && next < rows.size()) {
    const double posted = rows[next++].amount;
    // A row under DORVA_CAPITAL_KN raises the balance: 50 posted on a balance of 200 makes capital
    // -50 and the new balance 250.
    move.capital = facts.capital_concept == DORVA_CAPITAL_K ? posted : -posted;
  }
  if (insurance_row && next < rows.size()) move.insurance = rows[next].amount;

  move.balance_before = loan.balance;
  move.balance_after = loan.balance - move.capital;
  loan.balance = move.balance_after;
  if (facts.due == 1) codec::StoreDate(loan.msp.data() + DORVA_MSP_F_ULT_DSCTO, Packed(settled.last));
  // The last-interest date moves only when interest by days was generated; otherwise the loan
  // keeps its earlier date.
  if (facts.interest_method == DORVA_INTEREST_BY_DAYS && facts.interest_generated == 1)
    std::memcpy(loan.msp.data() + DORVA_MSP_F_ULT_INT, facts.fch_fnl_int, sizeof facts.fch_fnl_int);
  return move;
}

std::string NoFactsError(std::size_t loan) {
  return "the loan-deduction module reported no facts for the call of loan " + std::to_string(loan + 1) +
         ", so its next period cannot be made";
}

void NextPeriodLoans::Settled(const LoanOutcome& outcome) {
  // The first error sticks: later loans are neither gathered nor passed to hook_, so loans_ is
  // incomplete once error_ is set.
  if (!error_.empty()) return;
  if (!outcome.has_facts) {
    error_ = NoFactsError(outcome.loan);
    return;
  }
  // A copy, because NextLoan changes the loan in place while hook_ still receives the outcome as
  // the call left it.
  scenario::LoanImage loan = *outcome.after;
  const PeriodMove move = NextLoan(loan, outcome.rows, outcome.facts, settled_);
  // A paid-off loan is left out of the next period, but hook_ still hears of its move.
  if (!move.paid_off()) loans_.AppendBlank() = loan;
  if (hook_) hook_(outcome, move);
}

bool MakeNextScenario(const scenario::Scenario& settled, Cadence every, scenario::LoanArray&& loans,
                      scenario::Scenario& next, std::string& error) {
  const std::optional<Period> period = ScenarioPeriod(settled);
  if (!period) {
    error =
        "the scenario's period has no first or last day, or ends before it begins, so no period follows it";
    return false;
  }
  const std::optional<Period> following = FollowingPeriod(period->last, every);
  if (!following) {
    error = "the period after the scenario's would begin after 9999-12-31";
    return false;
  }
  // Nothing in next is written, nor are the loans moved from, until both period checks have
  // passed.
  next.cpr = settled.cpr;
  next.tnm = settled.tnm;
  next.concepts = settled.concepts;
  next.variables = settled.variables;
  // Has to follow the copies of cpr and tnm, which would otherwise bring back the old dates and
  // paid days.
  SetPeriod(next, *following);
  next.loans = std::move(loans);
  return true;
}

}  // namespace dorva::run
