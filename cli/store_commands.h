// store_commands.h: the store's side of the commands, once their command
// lines are checked: a scenario imported, a store migrated, a period read
// (`dorva export`, `dorva schedule STORE`), and `dorva run STORE` (the
// settlement opened before the calls, its recorder among the run's
// observers, its commit once the outputs are complete). Called from the
// commands on the main thread. The Windows build has no store: there each
// says so where it would open one (store_commands_windows.cc).
#ifndef DORVA_CLI_STORE_COMMANDS_H_
#define DORVA_CLI_STORE_COMMANDS_H_

#include <memory>
#include <optional>
#include <string>

#include "cli/run_request.h"
#include "run/whole_run.h"
#include "scenario/scenario.h"

namespace dorva::cli {

// Tells, from now on, when a command waits for a store that another holds,
// whom it waits for and for how long (store_wait.cc; nothing on Windows).
void SayWhenAStoreIsBusy();

// Each returns the exit status, its message printed.
// `skip`: the first days of the gaps the import may leave;
// `currency_digits`: the store's setting from this import on, if given.
int ImportIntoStore(const scenario::Scenario& s, const std::string& target,
                    const std::vector<std::string>& skip, std::optional<int> currency_digits);
int MigrateStore(const std::string& target);
// The record (record_commands.cc): `json` for --format json.
int LogStore(const std::string& target, bool json);
int VerifyStore(const std::string& target);
int StatementOfStore(const std::string& target, const std::string& employee,
                     const std::optional<std::string>& loan, bool json);
int BackupStore(const std::string& target, const std::string& file);
int WithdrawPeriod(const std::string& target, const std::string& period);

// Reads into `s` the scenario of the period of the store `target` that
// begins on `period` (none: the earliest not settled), for `command`, which
// only reads it (`dorva export`, `dorva schedule`, `dorva check`). False
// with `status` set, its message printed, when it cannot. `shown`, when
// given, receives how messages name that period ("STORE: period DAY").
// With every period settled and none named, `last_when_all_settled` reads
// the last period (told on standard error), else it is refused.
bool ReadStorePeriod(const std::string& target, std::optional<std::string> period, const char* command,
                     scenario::Scenario& s, int& status, std::string* shown = nullptr,
                     bool last_when_all_settled = false);

// `dorva show STORE`: a settled run's source, which hands its outcomes on
// as the store keeps them.
class ShownRun : public run::RunSource {
 public:
  // nullptr with `status` set, the message printed, when there can be none
  // (the Windows build).
  static std::unique_ptr<ShownRun> For(const std::string& target, const ShowRequest& request, int& status);
  // Once opened: whether the run had the final-installment rule on, as
  // its record says (none for a run made before runs recorded it).
  virtual std::optional<bool> final_installment() const = 0;
  // The exit status of the show that ended as `r` says, its message
  // printed.
  virtual int Status(const run::WholeRunResult& r) = 0;
};

// `dorva run STORE`: the run's source (the store opened, the settlement
// of the period the request names begun and its scenario read when the run
// opens it), its settlement the store's recorder.
class StoreRun : public run::RunSource {
 public:
  // The source of the run over `target`; nullptr with `status` set, the
  // message printed, when there can be none (the Windows build).
  static std::unique_ptr<StoreRun> For(const std::string& target, const StoreRequest& request, int& status);
  // The exit status of the run that ended as `r` says, its message printed
  // (the store's failure where the store failed); called for the steps of
  // the store, the run's own (kNoPeriod, kNoNextPeriod, kOutputFailed)
  // being reported by the command.
  virtual int Status(const run::WholeRunResult& r) = 0;
};

}  // namespace dorva::cli

#endif  // DORVA_CLI_STORE_COMMANDS_H_
