/*
 * Runs the store's commands as transactions over primitives that a backend supplies. Import,
 * migration and the start of a settlement each open a write transaction first and only then read
 * the version or the periods they decide on, so that another command cannot change them in
 * between. Import and migration commit or roll back before they return; a successful
 * BeginSettlement leaves its transaction open for the settlement.
 */
#include "store/sql_store.h"

#include <vector>

#include "store/period_rules.h"
#include "store/schema_version.h"
#include "store/store_messages.h"

namespace dorva::store {

bool SqlStore::CheckOpened(OpenMode mode, Failure& failure) {
  if (!ReadVersion(version, failure)) return false;
  // In the other modes version 0 passes: Import then builds the schema, while Migrate refuses the
  // empty database itself.
  if (version == 0 && mode == OpenMode::kExisting) {
    failure = {kUserError, name_ + ": not a dorva store: the database is empty"};
    return false;
  }
  if (version > kSchemaVersion) {
    failure = {kUserError, NewerVersion(name_, version)};
    return false;
  }
  if (version != 0 && version < kSchemaVersion && mode != OpenMode::kMigrate) {
    failure = {kUserError, OlderVersion(name_, version)};
    return false;
  }
  return true;
}

bool SqlStore::Import(const scenario::Scenario& s, Failure& failure) {
  if (!BeginWrite(false, failure)) return false;
  // A failed commit is rolled back just like a failed import.
  if (ImportInTransaction(s, failure) && Commit(failure)) return true;
  Rollback();
  return false;
}

bool SqlStore::ImportInTransaction(const scenario::Scenario& s, Failure& failure) {
  // Read again inside the transaction: another command may have made the
  // schema meanwhile.
  if (!ReadVersion(version, failure)) return false;
  if (version == 0) {
    if (!BuildSchema(0, kSchemaVersion, failure)) return false;
    version = kSchemaVersion;
  } else if (version != kSchemaVersion) {
    failure = {kUserError,
               version > kSchemaVersion ? NewerVersion(name_, version) : OlderVersion(name_, version)};
    return false;
  }
  std::vector<PeriodEntry> periods;
  std::string first_day, last_day;
  std::int64_t period_id = 0;
  // Each step runs only if the one before succeeded: CheckNewPeriod needs the periods read and
  // gives the days that InsertPeriod stores.
  return Periods(periods, failure) && CheckNewPeriod(name_, periods, s, first_day, last_day, failure) &&
         InsertPeriod(s, first_day, last_day, period_id, failure);
}

bool SqlStore::Migrate(int& from, Failure& failure) {
  if (!BeginWrite(false, failure)) return false;
  if (ReadVersion(from, failure)) {
    if (from > kSchemaVersion) {
      failure = {kUserError, NewerVersion(name_, from)};
    } else if (from == 0) {
      failure = {kUserError, name_ + ": not a dorva store: the database is empty"};
    } else if (BuildSchema(from, kSchemaVersion, failure) && Commit(failure)) {
      // Set only after the commit, since a rollback leaves the old schema in place.
      version = kSchemaVersion;
      return true;
    }
  }
  Rollback();
  return false;
}

std::unique_ptr<Settlement> SqlStore::BeginSettlement(const SettleRequest& request, Failure& failure) {
  if (!BeginWrite(true, failure)) return nullptr;
  // From here the store is ours until the commit or the rollback.
  std::vector<PeriodEntry> periods;
  const PeriodEntry* chosen = nullptr;
  std::optional<RunRecord> replaced;
  if (!Periods(periods, failure) ||
      !(request.next ? ChooseLastSettled(name_, periods, chosen, failure)
                     : ChoosePeriod(name_, periods, request, chosen, replaced, failure))) {
    Rollback();
    return nullptr;
  }
  // With `next`, `replaced` is still empty here. A null result needs no rollback in this method,
  // because MakeSettlement has already done it.
  return MakeSettlement(*chosen, replaced, request.next, failure);
}

}  // namespace dorva::store
