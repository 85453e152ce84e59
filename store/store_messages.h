// store_messages.h: the texts of a store's refusals, so that a user reads
// the same words whichever database holds the payroll; the ones the
// command may add an option's hint to come as a Failure with its hint.
#ifndef DORVA_STORE_STORE_MESSAGES_H_
#define DORVA_STORE_STORE_MESSAGES_H_

#include <string>
#include <vector>

#include "store/store.h"

namespace dorva::store {

std::string NewerVersion(const std::string& store, int version);
Failure OlderVersion(const std::string& store, int version);
// Names the period that holds the day, or the periods nearest it.
std::string NoSuchPeriod(const std::string& store, const std::string& first_day,
                         const std::vector<PeriodEntry>& periods);
std::string PeriodExists(const std::string& store, const std::string& first_day);
std::string PeriodOverlaps(const std::string& store, const std::string& first_day,
                           const std::string& last_day, const PeriodEntry& other);
// `later`: a later period that is settled, if any.
Failure AlreadySettled(const std::string& store, const PeriodEntry& period, const PeriodEntry* later);
std::string LaterSettled(const std::string& store, const PeriodEntry& period, const PeriodEntry& later);
// `last`: the last period of the store, if any.
Failure NothingToSettle(const std::string& store, const PeriodEntry* last);
std::string ScenarioWithoutPeriod(const std::string& store);
std::string PeriodEndsBeforeStart(const std::string& store, const std::string& first_day,
                                  const std::string& last_day);
// The period [first_day, last_day] would leave the gap [gap_first,
// gap_last] after `before` or before `after`.
std::string GapLeft(const std::string& store, const std::string& first_day, const std::string& last_day,
                    const std::string& gap_first, const std::string& gap_last, const PeriodEntry* before,
                    const PeriodEntry* after);
std::string NoGapThere(const std::string& store, const std::string& first_day, const std::string& last_day,
                       const std::string& day);

}  // namespace dorva::store

#endif  // DORVA_STORE_STORE_MESSAGES_H_
