// add_next_period.h: a next period of a store: the period after the last
// settled one, made from that period's loans as its run left them and the
// host's part between two periods (run/next_period.h), added to the store
// in the settlement's transaction. Called on the thread of the settlement.
#ifndef DORVA_STORE_ADD_NEXT_PERIOD_H_
#define DORVA_STORE_ADD_NEXT_PERIOD_H_

#include <string>

#include "store/store.h"

namespace dorva::store {

// Adds the period to `settlement` (opened with SettleRequest::next) and
// makes it the one the settlement settles; false with `failure` when the
// period cannot be made or added. `store_name` names the store in messages.
bool AddNextPeriod(const std::string& store_name, Settlement& settlement, Failure& failure);

}  // namespace dorva::store

#endif  // DORVA_STORE_ADD_NEXT_PERIOD_H_
