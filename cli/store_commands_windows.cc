// The Windows build has no store: each command that would open one says
// so, once its command line has been checked as on Linux.
#include <cstdio>

#include "cli/command_line.h"
#include "cli/diff_store.h"
#include "cli/store_commands.h"

namespace dorva::cli {
namespace {

// Words the refusal in one place for the commands below: NoStore("log") prints "dorva: log: the
// Windows build..." and gives back kExitUsage, which each caller returns or puts in `status`.
int NoStore(const char* command) {
  PrintMessage("dorva: %s: the Windows build of dorva has no store; use a Linux build\n", command);
  return kExitUsage;
}

}  // namespace

int ImportIntoStore(const scenario::Scenario&, const std::string&, const std::vector<std::string>&,
                    std::optional<int>) {
  return NoStore("import");
}
// The null pointer tells the caller there is no run to show, so the exit status can travel only
// through `status`.
std::unique_ptr<ShownRun> ShownRun::For(const std::string&, const ShowRequest&, int& status) {
  status = NoStore("show");
  return nullptr;
}

int MigrateStore(const std::string&) { return NoStore("migrate"); }
int LogStore(const std::string&, bool) { return NoStore("log"); }
int VerifyStore(const std::string&) { return NoStore("verify"); }
int StatementOfStore(const std::string&, const std::string&, const std::optional<std::string>&, bool) {
  return NoStore("statement");
}
int BackupStore(const std::string&, const std::string&) { return NoStore("backup"); }
int WithdrawPeriod(const std::string&, const std::string&) { return NoStore("withdraw"); }

// The command's name comes from the caller because several commands share this reader. The
// scenario and the period's name stay untouched, so after false only `status` has a meaning.
bool ReadStorePeriod(const std::string&, std::optional<std::string>, const char* command, scenario::Scenario&,
                     int& status, std::string*, bool) {
  status = NoStore(command);
  return false;
}

std::unique_ptr<StoreRun> StoreRun::For(const std::string&, const StoreRequest&, int& status) {
  status = NoStore("run");
  return nullptr;
}

int StoreDiffLoans(const std::string&, const std::optional<std::string>&, std::vector<explain::LoanSide>&,
                   std::vector<explain::LoanSide>&, std::string&) {
  return NoStore("diff");
}

// Unlike its neighbours this prints nothing and leaves the int reference as it was: the reason
// goes back in `error`, and reporting it is left to the caller.
bool StorePreviousLoans(const std::string&, const StoreRequest&, bool, std::vector<explain::LoanSide>&,
                        std::string&, int&, std::string& error) {
  error = "the Windows build has no store";
  return false;
}

// Defined though empty, so that code shared with the POSIX build links here too; with no store
// there is nothing to wait for.
void SayWhenAStoreIsBusy() {}

}  // namespace dorva::cli
