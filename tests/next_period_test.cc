// The host's part between two periods on its own: the calendar of the
// periods that follow, and what one call's rows and facts do to the loan.
#include "run/next_period.h"

#include <gtest/gtest.h>

#include <vector>

#include "dorva/field_codec.hpp"

namespace dorva::run {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

// The parts are not checked, so a case has to name a real date: 30 February 2026 would quietly
// become 2 March.
Day D(int y, unsigned m, unsigned d) { return Day{year{y} / month{m} / day{d}}; }

// Each case gives only the last day of the period before and the cadence; the start, the end and
// the days paid all have to come from these two. February is taken in a common and a leap year, so
// that its second half ends once on the 28th and once on the 29th.
TEST(NextPeriodCalendar, PeriodsFollowTheCalendarFromTheDayAfter) {
  struct Case {
    Day last;
    Cadence every;
    Day first, end;
    // A whole month is paid as 30 days and a half as 15, whatever their length. A remainder is
    // counted in a month of 30 days: 21 to 28 February gives 30 - 21 + 1 = 10, not the 8 days of
    // the calendar, while 31 July alone still gives 1.
    double days_paid;
  };
  const std::vector<Case> cases = {
      {D(2026, 6, 30), Cadence::kMonth, D(2026, 7, 1), D(2026, 7, 31), 30},
      {D(2026, 1, 31), Cadence::kMonth, D(2026, 2, 1), D(2026, 2, 28), 30},
      {D(2027, 12, 31), Cadence::kMonth, D(2028, 1, 1), D(2028, 1, 31), 30},
      {D(2026, 1, 31), Cadence::kHalfMonth, D(2026, 2, 1), D(2026, 2, 15), 15},
      {D(2026, 2, 15), Cadence::kHalfMonth, D(2026, 2, 16), D(2026, 2, 28), 15},
      {D(2028, 2, 15), Cadence::kHalfMonth, D(2028, 2, 16), D(2028, 2, 29), 15},
      {D(2026, 7, 15), Cadence::kHalfMonth, D(2026, 7, 16), D(2026, 7, 31), 15},
      // A first period that is not a calendar one: the rest of its month or half.
      {D(2026, 6, 9), Cadence::kMonth, D(2026, 6, 10), D(2026, 6, 30), 21},
      {D(2026, 6, 9), Cadence::kHalfMonth, D(2026, 6, 10), D(2026, 6, 15), 6},
      {D(2026, 7, 30), Cadence::kMonth, D(2026, 7, 31), D(2026, 7, 31), 1},
      {D(2026, 2, 20), Cadence::kMonth, D(2026, 2, 21), D(2026, 2, 28), 10},
  };
  for (const Case& c : cases) {
    const auto p = FollowingPeriod(c.last, c.every);
    // Has to be an ASSERT: the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(p);
    EXPECT_EQ(p->first, c.first);
    EXPECT_EQ(p->last, c.end);
    EXPECT_EQ(p->days_paid, c.days_paid) << c.first.time_since_epoch().count();
  }
  // No day follows the last one, so there is no period to begin and the result is empty.
  EXPECT_FALSE(FollowingPeriod(kLastDay, Cadence::kMonth));
}

// Unlike the period that follows another, nothing is cut short here: a start inside a month or a
// half gives no period at all.
TEST(NextPeriodCalendar, CalendarPeriodsBeginOnTheFirstOrTheSixteenth) {
  // The parentheses keep the commas inside the braces from splitting the macro's arguments. An
  // empty optional compares unequal to a Period, so no check has to come first.
  EXPECT_EQ(CalendarPeriodStarting(D(2026, 2, 1), Cadence::kMonth),
            (Period{D(2026, 2, 1), D(2026, 2, 28), 30}));
  EXPECT_EQ(CalendarPeriodStarting(D(2026, 2, 16), Cadence::kHalfMonth),
            (Period{D(2026, 2, 16), D(2026, 2, 28), 15}));
  EXPECT_EQ(CalendarPeriodStarting(D(2026, 3, 1), Cadence::kHalfMonth),
            (Period{D(2026, 3, 1), D(2026, 3, 15), 15}));
  // The 16th begins a half but never a month, so the same day that is accepted above is refused
  // here.
  EXPECT_FALSE(CalendarPeriodStarting(D(2026, 2, 16), Cadence::kMonth));
  EXPECT_FALSE(CalendarPeriodStarting(D(2026, 2, 2), Cadence::kMonth));
  EXPECT_FALSE(CalendarPeriodStarting(D(2026, 2, 15), Cadence::kHalfMonth));
}

// Only an exact calendar half tells of half-months; whatever else is given falls back to the
// month.
TEST(NextPeriodCalendar, TheScenarioPeriodTellsTheCadence) {
  EXPECT_EQ(CadenceOf({D(2026, 6, 1), D(2026, 6, 30), 30}), Cadence::kMonth);
  EXPECT_EQ(CadenceOf({D(2026, 6, 1), D(2026, 6, 15), 15}), Cadence::kHalfMonth);
  EXPECT_EQ(CadenceOf({D(2026, 2, 16), D(2026, 2, 28), 15}), Cadence::kHalfMonth);
  // Fifteen days paid are not enough: the 10th to the 24th is no half of a month.
  EXPECT_EQ(CadenceOf({D(2026, 6, 10), D(2026, 6, 24), 15}), Cadence::kMonth);
  // The rest of a month after a first period that was not a calendar one.
  EXPECT_EQ(CadenceOf({D(2026, 6, 25), D(2026, 6, 30), 6}), Cadence::kMonth);
  // One day short of the half's end, and below it a period that starts on the 16th but runs into
  // the next month.
  EXPECT_EQ(CadenceOf({D(2026, 6, 16), D(2026, 6, 29), 14}), Cadence::kMonth);
  EXPECT_EQ(CadenceOf({D(2026, 6, 16), D(2026, 7, 15), 30}), Cadence::kMonth);
  EXPECT_EQ(ParseCadence("half-month"), Cadence::kHalfMonth);
  EXPECT_EQ(ParseCadence("month"), Cadence::kMonth);
  EXPECT_FALSE(ParseCadence("Month"));
  EXPECT_FALSE(ParseCadence("week"));
}

// A loan of balance 1000 in the June 2026 period, its F_Ult_Dscto and
// F_Ult_Int on 31 May.
scenario::LoanImage Loan() {
  scenario::LoanImage loan;
  loan.balance = 1000;
  codec::StoreDate(loan.msp.data() + DORVA_MSP_F_ULT_DSCTO, {31, 5, 2026});
  codec::StoreDate(loan.msp.data() + DORVA_MSP_F_ULT_INT, {31, 5, 2026});
  return loan;
}

// The copy stops at the size of the code's array and adds no terminator, so the length has to be
// kept beside it.
run::PostedRow Row(const char* code, double amount) {
  run::PostedRow r;
  r.length = static_cast<std::uint8_t>(std::string_view(code).copy(r.code.data(), r.code.size()));
  r.amount = amount;
  return r;
}

const Period kJune{D(2026, 6, 1), D(2026, 6, 30), 30};

// Rows stand in the order interest, capital, insurance, with the absent ones left out. With a
// capital and a posted insurance among the facts, two rows of 100 and 2 are therefore capital and
// premium, with no interest.
TEST(NextPeriodLoan, TheBalanceFallsByTheCapitalRowAndRisesByANegativePart) {
  struct Case {
    const char* what;
    std::vector<run::PostedRow> rows;
    unsigned char capital_concept;
    unsigned char insurance;
    // The capital is signed although its row is not: a KN row of 10 is a capital of -10, and the
    // balance goes to 1000 - (-10) = 1010.
    double interest, capital, premium, balance_after;
  };
  // The codes are alike on purpose: only the facts tell the rows apart.
  const std::vector<Case> cases = {
      {"interest, capital, insurance",
       {Row("K1", 20), Row("K1", 80), Row("K1", 5)},
       DORVA_CAPITAL_K,
       DORVA_INSURANCE_POSTED,
       20,
       80,
       5,
       920},
      {"capital only", {Row("K1", 100)}, DORVA_CAPITAL_K, DORVA_INSURANCE_NO_CONCEPT, 0, 100, 0, 900},
      {"capital and insurance",
       {Row("K1", 100), Row("K1", 2)},
       DORVA_CAPITAL_K,
       DORVA_INSURANCE_POSTED,
       0,
       100,
       2,
       900},
      {"negative part",
       {Row("I1", 30), Row("KN", 10)},
       DORVA_CAPITAL_KN,
       DORVA_INSURANCE_NO_RATE,
       30,
       -10,
       0,
       1010},
      {"negative part dropped", {Row("I1", 30)}, DORVA_CAPITAL_NONE, DORVA_INSURANCE_NO_RATE, 30, 0, 0, 1000},
      {"nothing posted", {}, DORVA_CAPITAL_NONE, DORVA_INSURANCE_NOT_RUN, 0, 0, 0, 1000},
      {"paid off with a fraction",
       {Row("K1", 1000.5)},
       DORVA_CAPITAL_K,
       DORVA_INSURANCE_NO_RATE,
       0,
       1000.5,
       0,
       -0.5},
  };
  for (const Case& c : cases) {
    scenario::LoanImage loan = Loan();
    // Zeroed first, so that a fact the case does not set cannot hold a stray value.
    dorva_call_facts facts{};
    facts.due = 1;
    facts.capital_concept = c.capital_concept;
    facts.insurance_outcome = c.insurance;
    const PeriodMove m = NextLoan(loan, c.rows, facts, kJune);
    EXPECT_EQ(m.interest, c.interest) << c.what;
    EXPECT_EQ(m.capital, c.capital) << c.what;
    EXPECT_EQ(m.insurance, c.premium) << c.what;
    EXPECT_EQ(m.balance_before, 1000) << c.what;
    // Exact comparison of doubles holds because the amounts are whole or end in .5, which binary
    // represents exactly.
    EXPECT_EQ(m.balance_after, c.balance_after) << c.what;
    EXPECT_EQ(loan.balance, c.balance_after) << c.what;
    EXPECT_EQ(m.paid_off(), c.balance_after <= 0) << c.what;
  }
}

// The deduction date moves to the period's last day, the interest date to the one in the facts.
// The two differ (30 and 28 June) so that one taken for the other would show.
TEST(NextPeriodLoan, DueMovesTheLastDeductionAndElapsedDaysTheLastInterestDate) {
  const codec::PackedDate may31{31, 5, 2026}, june30{30, 6, 2026}, june28{28, 6, 2026};
  struct Case {
    unsigned char due, method, generated;
    codec::PackedDate last_deduction, last_interest;
  };
  const std::vector<Case> cases = {
      {0, DORVA_INTEREST_NONE, 0, may31, may31},
      {1, DORVA_INTEREST_NONE, 0, june30, may31},
      {1, DORVA_INTEREST_BY_DAYS, 0, june30, may31},
      {1, DORVA_INTEREST_BY_DAYS, 1, june30, june28},
      // Normal interest reads no interest date: it stays.
      {1, DORVA_INTEREST_NORMAL, 1, june30, may31},
  };
  for (const Case& c : cases) {
    scenario::LoanImage loan = Loan();
    const scenario::LoanImage before = loan;
    dorva_call_facts facts{};
    facts.due = c.due;
    facts.interest_method = c.method;
    facts.interest_generated = c.generated;
    // Stored in every case, also where the interest date must stay, so that its mere presence is
    // shown to move nothing.
    codec::StoreDate(facts.fch_fnl_int, june28);
    NextLoan(loan, {}, facts, kJune);
    EXPECT_EQ(codec::LoadDate(loan.msp.data() + DORVA_MSP_F_ULT_DSCTO), c.last_deduction);
    EXPECT_EQ(codec::LoadDate(loan.msp.data() + DORVA_MSP_F_ULT_INT), c.last_interest);
    // Every other byte stays.
    for (std::size_t i = 0; i < DORVA_MSP_SIZE; ++i) {
      const bool date = (i >= DORVA_MSP_F_ULT_DSCTO && i < DORVA_MSP_F_ULT_DSCTO + 4) ||
                        (i >= DORVA_MSP_F_ULT_INT && i < DORVA_MSP_F_ULT_INT + 4);
      if (!date) {
        // An ASSERT, to stop at the first byte that differs instead of reporting each one.
        ASSERT_EQ(loan.msp[i], before.msp[i]) << i;
      }
    }
    EXPECT_EQ(loan.cmp, before.cmp);
  }
}

}  // namespace
}  // namespace dorva::run
