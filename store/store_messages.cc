/*
 * Builds the texts with which a store refuses a request, each opening with the store's name as the
 * caller gives it. The functions keep no state and open nothing: the caller has already found the
 * cause and passes in the days, periods and runs that explain it. What comes back is a plain
 * string, or a Failure that adds a kind and, where another option could help, a hint. Days are
 * handled as strings throughout.
 */
#include "store/store_messages.h"

#include "store/schema_version.h"

namespace dorva::store {

std::string NewerVersion(const std::string& store, int version) {
  return store + ": the store is of schema version " + std::to_string(version) +
         ", newer than this dorva's " + std::to_string(kSchemaVersion) + "; use a dorva of that version";
}

// The hint goes with the store's name as its argument; a newer store gets a plain text without a
// hint.
Failure OlderVersion(const std::string& store, int version) {
  return {FailureKind::kDamaged,
          store + ": the store is of schema version " + std::to_string(version) + ", this dorva's is " +
              std::to_string(kSchemaVersion),
          FailureHint::kMigrate, store};
}

std::string NoSuchPeriod(const std::string& store, const std::string& first_day,
                         const std::vector<PeriodEntry>& periods) {
  std::string text = store + ": no period starts on " + first_day;
  if (periods.empty()) return text + "; the store holds no period yet";
  // The period that holds the day, else the ones before and after it.
  const PeriodEntry* before = nullptr;
  const PeriodEntry* after = nullptr;
  // Needs the periods in ascending order: `before` is overwritten until the last earlier one
  // stays, `after` keeps the first later one. With periods 01 to 10 and 20 to 30, day 15 leaves
  // the first in `before` and the second in `after`.
  for (const PeriodEntry& p : periods) {
    // Both ends belong to the period. The comparison is of strings, so days must be written so
    // that text order is calendar order.
    if (p.first_day <= first_day && first_day <= p.last_day)
      return text + "; it falls in the period " + p.first_day + " to " + p.last_day;
    if (p.last_day < first_day) before = &p;
    if (p.first_day > first_day && after == nullptr) after = &p;
  }
  text += "; the nearest period";
  if (before != nullptr && after != nullptr) {
    return text + "s are " + before->first_day + " to " + before->last_day + " and " + after->first_day +
           " to " + after->last_day;
  }
  // Reached with one neighbour, when the day lies before the first period or after the last. A
  // period that does not hold the day sets one of the two pointers, so the null case is only a
  // guard.
  const PeriodEntry* p = before != nullptr ? before : after;
  return p == nullptr ? text : text + " is " + p->first_day + " to " + p->last_day;
}

std::string PeriodExists(const std::string& store, const std::string& first_day) {
  return store + ": the period starting on " + first_day + " is already in the store";
}

std::string PeriodOverlaps(const std::string& store, const std::string& first_day,
                           const std::string& last_day, const PeriodEntry& other) {
  return store + ": the period " + first_day + " to " + last_day + " overlaps the period " + other.first_day +
         " to " + other.last_day;
}

namespace {
// Shared by the texts that name a settling run, so that each shows its id, end and user alike.
std::string RunText(const RunRecord& run) {
  return "run " + std::to_string(run.id) + " (ended " + run.ended + ", by " + run.os_user + ")";
}
}  // namespace

// The period's run must be set, since it is dereferenced without a check.
Failure AlreadySettled(const std::string& store, const PeriodEntry& period, const PeriodEntry* later) {
  std::string text = store + ": the period starting on " + period.first_day + " is already settled by " +
                     RunText(*period.run);
  // With a later period settled no kReplace hint is given, because replacing this run would be
  // refused as well.
  if (later != nullptr) {
    return {FailureKind::kRefused, text + "; it cannot be settled again while the later period starting on " +
                                       later->first_day + " is settled"};
  }
  return {FailureKind::kRefused, text, FailureHint::kReplace};
}

std::string LaterSettled(const std::string& store, const PeriodEntry& period, const PeriodEntry& later) {
  return store + ": the period starting on " + period.first_day +
         " cannot be settled again: the later period starting on " + later.first_day + " is settled by " +
         RunText(*later.run);
}

Failure NothingToSettle(const std::string& store, const PeriodEntry* last) {
  std::string text = store + ": every period of the store is settled";
  if (last != nullptr && last->run)
    text += ", the last one, starting on " + last->first_day + ", by " + RunText(*last->run);
  // The last field hands the hint the id of the last run as text; it is empty when there is no
  // last period or it has no run.
  return {FailureKind::kRefused, text, FailureHint::kNext,
          last != nullptr && last->run ? std::to_string(last->run->id) : std::string()};
}

std::string ScenarioWithoutPeriod(const std::string& store) {
  return store + ": the scenario gives no period.F_Ini and F_Fin: a store names each period by its days";
}

std::string PeriodEndsBeforeStart(const std::string& store, const std::string& first_day,
                                  const std::string& last_day) {
  return store + ": the scenario's period ends on " + last_day + ", before it starts on " + first_day +
         ": a store's periods follow one another, each from its first day to its last";
}

std::string GapLeft(const std::string& store, const std::string& first_day, const std::string& last_day,
                    const std::string& gap_first, const std::string& gap_last, const PeriodEntry* before,
                    const PeriodEntry* after) {
  // At least one of the two must be given. `before` wins when both are, and the wording below
  // follows the same choice.
  const PeriodEntry& other = before != nullptr ? *before : *after;
  return store + ": the period " + first_day + " to " + last_day + " would leave a gap from " + gap_first +
         " to " + gap_last + (before != nullptr ? " after the period " : " before the period ") +
         other.first_day + " to " + other.last_day + ", which no payroll would settle";
}

std::string NoGapThere(const std::string& store, const std::string& first_day, const std::string& last_day,
                       const std::string& day) {
  return store + ": no gap beside the period " + first_day + " to " + last_day + " starts on " + day;
}

}  // namespace dorva::store
