/*
 * Decides which periods may be added, settled or followed, working only on the list of entries it
 * is given. Days are "YYYY-MM-DD" texts, so comparing strings compares dates, and day arithmetic
 * goes through day numbers. The entries must be in order of their first days, since the searches
 * take the first or last match as the earliest or latest. Refusals return false with `failure`
 * filled in, some with a hint carrying the day to act on.
 */
#include "store/period_rules.h"

#include <algorithm>

#include "dorva/field_codec.hpp"
#include "host/day_number.h"
#include "store/date_text.h"
#include "store/store_messages.h"

namespace dorva::store {

// Counting in day numbers takes care of month ends and leap years: "2024-02-28" gives
// "2024-02-29", and "2023-12-31" gives "2024-01-01". Text that is not a date gives "".
std::string DayAfter(const std::string& day) {
  codec::PackedDate d;
  if (!ParseDate(day, d)) return {};
  const host::CivilDate next = host::CivilFromDays(host::DaysFromCivil(d.year, d.month, d.day) + 1);
  // A five-digit year would no longer sort correctly as text.
  if (next.year > 9999) return {};
  return DateText({static_cast<std::uint8_t>(next.day), static_cast<std::uint8_t>(next.month),
                   static_cast<std::uint16_t>(next.year)});
}

namespace {
std::string DayBefore(const std::string& day) {
  codec::PackedDate d;
  if (!ParseDate(day, d)) return {};
  const host::CivilDate prev = host::CivilFromDays(host::DaysFromCivil(d.year, d.month, d.day) - 1);
  return DateText({static_cast<std::uint8_t>(prev.day), static_cast<std::uint8_t>(prev.month),
                   static_cast<std::uint16_t>(prev.year)});
}
}  // namespace

// If one period ends on 2024-01-31 and the next begins on 2024-03-01, the gap is 2024-02-01 to
// 2024-02-29. `first` may be written even when the result is false, so read it only after true.
bool GapBefore(const std::vector<PeriodEntry>& periods, std::size_t i, std::string& first,
               std::string& last) {
  if (i == 0 || i >= periods.size()) return false;
  first = DayAfter(periods[i - 1].last_day);
  if (first.empty() || first == periods[i].first_day) return false;
  last = DayBefore(periods[i].first_day);
  return true;
}

// Checks run from the scenario's own dates to its clashes with stored periods and then to the gaps
// around it. `skipped` is filled only on success.
bool CheckNewPeriod(const std::string& store, const std::vector<PeriodEntry>& periods,
                    const scenario::Scenario& s, const std::vector<std::string>& skip, std::string& first_day,
                    std::string& last_day, std::string& skipped, Failure& failure) {
  first_day = DateText(codec::LoadDate(s.cpr.data() + DORVA_CPR_F_INI));
  last_day = DateText(codec::LoadDate(s.cpr.data() + DORVA_CPR_F_FIN));
  skipped.clear();
  if (first_day.empty() || last_day.empty()) {
    failure = {FailureKind::kRefused, ScenarioWithoutPeriod(store)};
    return false;
  }
  if (last_day < first_day) {
    failure = {FailureKind::kRefused, PeriodEndsBeforeStart(store, first_day, last_day)};
    return false;
  }
  const PeriodEntry* before = nullptr;
  const PeriodEntry* after = nullptr;
  for (const PeriodEntry& p : periods) {
    // Tested before the overlap, which would also catch it, so that a repeated period gets its own
    // message.
    if (p.first_day == first_day) {
      failure = {FailureKind::kRefused, PeriodExists(store, first_day)};
      return false;
    }
    // Both end days count, so a period starting on 2024-01-31 overlaps one ending that day.
    if (p.first_day <= last_day && p.last_day >= first_day) {
      failure = {FailureKind::kRefused, PeriodOverlaps(store, first_day, last_day, p)};
      return false;
    }
    // Keeps the last entry that ends earlier, while the next line keeps the first that starts
    // later: the two neighbours of the new period.
    if (p.last_day < first_day) before = &p;
    if (p.first_day > last_day && after == nullptr) after = &p;
  }
  // A gap an import recorded as without payroll stays so: a period put
  // into it would leave the log saying nothing of that declaration (the
  // period that recorded it, while unsettled, can be withdrawn and
  // imported again without the skip).
  if (before != nullptr && after != nullptr) {
    const std::string gap = DayAfter(before->last_day);
    // Either neighbour may hold the record, depending on which was imported second. `skipped`
    // lists whole days of fixed width separated by spaces, so a substring match is a match of a
    // day.
    const PeriodEntry* declared = before->skipped.find(gap) != std::string::npos  ? before
                                  : after->skipped.find(gap) != std::string::npos ? after
                                                                                  : nullptr;
    if (declared != nullptr) {
      failure = {FailureKind::kRefused,
                 store + ": the period " + first_day + " to " + last_day + " falls in the gap from " + gap +
                     " to " + DayBefore(after->first_day) + ", which the import of the period " +
                     declared->first_day + " to " + declared->last_day +
                     " recorded as without payroll; to import it, withdraw that period (while no run has "
                     "settled it) and import it again without --skip"};
      return false;
    }
  }
  // The gaps it would leave: after the period before it, before the one
  // after it.
  std::vector<std::string> gaps;
  // A gap is known by its first day. With January and May 2024 stored, adding March leaves gaps
  // "2024-02-01" and "2024-04-01", and `skip` must name both.
  if (before != nullptr && DayAfter(before->last_day) != first_day) {
    gaps.push_back(DayAfter(before->last_day));
    if (std::find(skip.begin(), skip.end(), gaps.back()) == skip.end()) {
      failure = {FailureKind::kRefused,
                 GapLeft(store, first_day, last_day, gaps.back(), DayBefore(first_day), before, nullptr),
                 FailureHint::kSkipGap, gaps.back()};
      return false;
    }
  }
  if (after != nullptr && DayAfter(last_day) != after->first_day) {
    gaps.push_back(DayAfter(last_day));
    if (std::find(skip.begin(), skip.end(), gaps.back()) == skip.end()) {
      failure = {
          FailureKind::kRefused,
          GapLeft(store, first_day, last_day, gaps.back(), DayBefore(after->first_day), nullptr, after),
          FailureHint::kSkipGap, gaps.back()};
      return false;
    }
  }
  // A day in `skip` that starts no gap is refused rather than ignored, so a mistyped day does not
  // pass unnoticed.
  for (const std::string& day : skip) {
    if (std::find(gaps.begin(), gaps.end(), day) == gaps.end()) {
      failure = {FailureKind::kRefused, NoGapThere(store, first_day, last_day, day)};
      return false;
    }
  }
  // Built from the gaps found, not from `skip`, so a day given twice is recorded once.
  for (const std::string& day : gaps) skipped += (skipped.empty() ? "" : " ") + day;
  return true;
}

// On success `chosen` points into `periods`, which must outlive it and stay unchanged.
bool ChoosePeriod(const std::string& store, const std::vector<PeriodEntry>& periods,
                  const SettleRequest& request, const PeriodEntry*& chosen,
                  std::optional<RunRecord>& replaced, Failure& failure) {
  chosen = nullptr;
  replaced.reset();
  for (const PeriodEntry& p : periods) {
    // A period asked for by its first day matches whether settled or not; otherwise the first
    // entry without a run is taken.
    if (request.period ? p.first_day == *request.period : !p.run) {
      chosen = &p;
      break;
    }
  }
  if (chosen == nullptr) {
    failure = request.period ? Failure{FailureKind::kRefused, NoSuchPeriod(store, *request.period, periods)}
                             : NothingToSettle(store, periods.empty() ? nullptr : &periods.back());
    return false;
  }
  if (!chosen->run) {
    // A plain run does not settle across a gap that no import recorded.
    const std::size_t i = static_cast<std::size_t>(chosen - periods.data());
    std::string first, last;
    // Asking for the period by its day passes over this check, and the hint offers that day. A gap
    // recorded by either neighbour does not stop the run.
    if (!request.period && GapBefore(periods, i, first, last) &&
        periods[i].skipped.find(first) == std::string::npos &&
        periods[i - 1].skipped.find(first) == std::string::npos) {
      failure = {FailureKind::kRefused,
                 store + ": the period " + chosen->first_day + " to " + chosen->last_day +
                     " follows a gap from " + first + " to " + last + " that no import recorded as skipped",
                 FailureHint::kSettlePeriod, chosen->first_day};
      return false;
    }
    return true;
  }
  // Only a period asked for by day gets this far, since the other search takes unsettled ones. The
  // loop ends on the latest settled period after it.
  const PeriodEntry* later = nullptr;
  for (const PeriodEntry& p : periods) {
    if (p.first_day > chosen->first_day && p.run) later = &p;
  }
  if (!request.replace) {
    failure = AlreadySettled(store, *chosen, later);
    return false;
  }
  // Even with `replace`, a run stays while a later period is settled, so replacing goes backwards
  // from the latest.
  if (later != nullptr) {
    failure = {FailureKind::kRefused, LaterSettled(store, *chosen, *later)};
    return false;
  }
  replaced = chosen->run;
  return true;
}

bool ChooseLastSettled(const std::string& store, const std::vector<PeriodEntry>& periods,
                       const PeriodEntry*& last, Failure& failure) {
  last = nullptr;
  for (const PeriodEntry& p : periods) {
    // No break, so the last settled entry in date order wins.
    if (p.run) last = &p;
  }
  if (last == nullptr) {
    failure = {FailureKind::kRefused, store + ": no period of the store is settled yet",
               FailureHint::kNextFollows};
    return false;
  }
  // Anything after the latest settled period is unsettled, so one such entry is enough to refuse,
  // and the first found is the earliest to settle. On success `last` is therefore the store's
  // final period.
  for (const PeriodEntry& p : periods) {
    if (p.first_day > last->first_day) {
      failure = {FailureKind::kRefused,
                 store + ": the period starting on " + p.first_day +
                     " follows the last settled one and is not settled",
                 FailureHint::kSettlePeriod, p.first_day};
      return false;
    }
  }
  return true;
}

}  // namespace dorva::store
