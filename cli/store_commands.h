// store_commands.h: the store's side of the commands, once their command
// lines are checked: a scenario imported, a store migrated, a period read
// (`dorva export`, `dorva schedule STORE`), and `dorva run STORE` (the
// settlement opened before the calls, its recorder among the run's
// observers, its commit once the outputs are complete). Called from the
// commands on the main thread. The Windows build has no store: there each
// says so where it would open one (store_commands_windows.cc).
#ifndef DORVA_CLI_STORE_COMMANDS_H_
#define DORVA_CLI_STORE_COMMANDS_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "cli/run_request.h"
#include "run/loan_source.h"
#include "scenario/run_results.h"
#include "scenario/scenario.h"

namespace dorva::cli {

// Each returns the exit status, its message printed.
int ImportIntoStore(const scenario::Scenario& s, const std::string& target);
int MigrateStore(const std::string& target);

// Reads into `s` the scenario of the period of the store `target` that
// begins on `period` (none: the earliest not settled), for `command`, which
// only reads it (`dorva export`, `dorva schedule`). False with `status`
// set, its message printed, when it cannot.
bool ReadStorePeriod(const std::string& target, std::optional<std::string> period, const char* command,
                     scenario::Scenario& s, int& status);

class StoreRun {
 public:
  virtual ~StoreRun() = default;
  // Opens the store and the settlement of the period `request` names and
  // reads its scenario into `s`: its loans either into s.loans or, left
  // out of it, handed by loans() in batches as the run takes them, the run
  // settling on `jobs` threads; nullptr with `status` set (the message
  // printed) when it cannot.
  static std::unique_ptr<StoreRun> Begin(const std::string& target, const StoreRequest& request,
                                         unsigned jobs, scenario::Scenario& s, int& status);
  // The source of the period's loans, or nullptr when they are in the
  // scenario read by Begin.
  virtual run::LoanSource* loans() = 0;
  // The run failed with `error`: prints why and returns the exit status
  // (that of the store when its loans could not be read).
  virtual int RunFailed(const std::string& error) = 0;
  // The store as messages name it (a URI without its password).
  virtual const std::string& name() const = 0;
  // The observer that keeps the run's outcomes in the settlement.
  virtual scenario::RunObserver& recorder() = 0;
  // Writes the run record and commits; 0, or the exit status with the
  // message printed. The outputs are put in place after it.
  virtual int Commit(std::size_t loans) = 0;
  // The outputs could not be put in place after the commit (`error` says
  // which and why): prints that the run is kept and how to write them
  // again; returns the exit status, 1.
  virtual int OutputsNotPlaced(const std::string& error) = 0;
};

}  // namespace dorva::cli

#endif  // DORVA_CLI_STORE_COMMANDS_H_
