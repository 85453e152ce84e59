#include "store/period_rules.h"

#include "dorva/field_codec.hpp"
#include "store/date_text.h"
#include "store/store_messages.h"

namespace dorva::store {

bool CheckNewPeriod(const std::string& store, const std::vector<PeriodEntry>& periods,
                    const scenario::Scenario& s, std::string& first_day, std::string& last_day,
                    Failure& failure) {
  first_day = DateText(codec::LoadDate(s.cpr.data() + DORVA_CPR_F_INI));
  last_day = DateText(codec::LoadDate(s.cpr.data() + DORVA_CPR_F_FIN));
  if (first_day.empty() || last_day.empty()) {
    failure = {FailureKind::kRefused, ScenarioWithoutPeriod(store)};
    return false;
  }
  if (last_day < first_day) {
    failure = {FailureKind::kRefused, PeriodEndsBeforeStart(store, first_day, last_day)};
    return false;
  }
  for (const PeriodEntry& p : periods) {
    if (p.first_day == first_day) {
      failure = {FailureKind::kRefused, PeriodExists(store, first_day)};
      return false;
    }
    if (p.first_day <= last_day && p.last_day >= first_day) {
      failure = {FailureKind::kRefused, PeriodOverlaps(store, first_day, last_day, p)};
      return false;
    }
  }
  return true;
}

bool ChoosePeriod(const std::string& store, const std::vector<PeriodEntry>& periods,
                  const SettleRequest& request, const PeriodEntry*& chosen,
                  std::optional<RunRecord>& replaced, Failure& failure) {
  chosen = nullptr;
  replaced.reset();
  for (const PeriodEntry& p : periods) {
    if (request.period ? p.first_day == *request.period : !p.run) {
      chosen = &p;
      break;
    }
  }
  if (chosen == nullptr) {
    failure = request.period ? Failure{FailureKind::kRefused, NoSuchPeriod(store, *request.period)}
                             : NothingToSettle(store, periods.empty() ? nullptr : &periods.back());
    return false;
  }
  if (!chosen->run) return true;
  const PeriodEntry* later = nullptr;
  for (const PeriodEntry& p : periods) {
    if (p.first_day > chosen->first_day && p.run) later = &p;
  }
  if (!request.replace) {
    failure = AlreadySettled(store, *chosen, later);
    return false;
  }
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
    if (p.run) last = &p;
  }
  if (last == nullptr) {
    failure = {FailureKind::kRefused, store + ": no period of the store is settled yet",
               FailureHint::kNextFollows};
    return false;
  }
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
