// period_rules.h: the rules on a store's periods that hold whatever
// database keeps them: a new period neither repeats nor overlaps one the
// store holds; a run settles the period asked for, or the earliest one not
// settled, once, and again only when asked to replace its run while no
// later period is settled. Used by SqlStore inside its transaction.
#ifndef DORVA_STORE_PERIOD_RULES_H_
#define DORVA_STORE_PERIOD_RULES_H_

#include <optional>
#include <string>
#include <vector>

#include "scenario/scenario.h"
#include "store/store.h"

namespace dorva::store {

// The first and last day of `s`, when it may be added to `periods`: it
// neither repeats nor overlaps one, and leaves no gap before or after it
// but those whose first days `skip` names (then in `skipped`, separated by
// spaces; a next period made by the store leaves none).
bool CheckNewPeriod(const std::string& store, const std::vector<PeriodEntry>& periods,
                    const scenario::Scenario& s, const std::vector<std::string>& skip, std::string& first_day,
                    std::string& last_day, std::string& skipped, Failure& failure);

// The day after `day` ("YYYY-MM-DD"); "" after 9999-12-31.
std::string DayAfter(const std::string& day);

// The gap before `periods[i]`, if the day after the period before it is
// not its first day: that day and the day before `periods[i]` begins.
bool GapBefore(const std::vector<PeriodEntry>& periods, std::size_t i, std::string& first, std::string& last);

// The period `request` settles among `periods` (in the order of their
// first days), and the run it replaces, if any.
bool ChoosePeriod(const std::string& store, const std::vector<PeriodEntry>& periods,
                  const SettleRequest& request, const PeriodEntry*& chosen,
                  std::optional<RunRecord>& replaced, Failure& failure);

// The last settled period, which a next period follows: refused when none is
// settled or a period after it is in the store already.
bool ChooseLastSettled(const std::string& store, const std::vector<PeriodEntry>& periods,
                       const PeriodEntry*& last, Failure& failure);

}  // namespace dorva::store

#endif  // DORVA_STORE_PERIOD_RULES_H_
