#include "store/store_messages.h"

#include "store/schema_version.h"

namespace dorva::store {

std::string NewerVersion(const std::string& store, int version) {
  return store + ": the store is of schema version " + std::to_string(version) +
         ", newer than this dorva's " + std::to_string(kSchemaVersion) + "; use a dorva of that version";
}

Failure OlderVersion(const std::string& store, int version) {
  return {FailureKind::kDamaged,
          store + ": the store is of schema version " + std::to_string(version) + ", this dorva's is " +
              std::to_string(kSchemaVersion),
          FailureHint::kMigrate, store};
}

std::string NoSuchPeriod(const std::string& store, const std::string& first_day) {
  return store + ": no period starts on " + first_day;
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
std::string RunText(const RunRecord& run) {
  return "run " + std::to_string(run.id) + " (ended " + run.ended + ", by " + run.os_user + ")";
}
}  // namespace

Failure AlreadySettled(const std::string& store, const PeriodEntry& period, const PeriodEntry* later) {
  std::string text = store + ": the period starting on " + period.first_day + " is already settled by " +
                     RunText(*period.run);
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
  return {FailureKind::kRefused, text, FailureHint::kNext};
}

std::string ScenarioWithoutPeriod(const std::string& store) {
  return store + ": the scenario gives no period.F_Ini and F_Fin: a store names each period by its days";
}

std::string PeriodEndsBeforeStart(const std::string& store, const std::string& first_day,
                                  const std::string& last_day) {
  return store + ": the scenario's period ends on " + last_day + ", before it starts on " + first_day +
         ": a store's periods follow one another, each from its first day to its last";
}

}  // namespace dorva::store
