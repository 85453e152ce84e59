// The Windows build has no store: each command that would open one says
// so, once its command line has been checked as on Linux.
#include <cstdio>

#include "cli/command_line.h"
#include "cli/store_commands.h"

namespace dorva::cli {
namespace {

int NoStore(const char* command) {
  std::fprintf(stderr, "dorva: %s: the Windows build of dorva has no store; use a Linux build\n", command);
  return kExitUsage;
}

}  // namespace

int ImportIntoStore(const scenario::Scenario&, const std::string&) { return NoStore("import"); }
int MigrateStore(const std::string&) { return NoStore("migrate"); }

bool ReadStorePeriod(const std::string&, std::optional<std::string>, const char* command, scenario::Scenario&,
                     int& status, std::string*) {
  status = NoStore(command);
  return false;
}

std::unique_ptr<StoreRun> StoreRun::For(const std::string&, const StoreRequest&, int& status) {
  status = NoStore("run");
  return nullptr;
}

}  // namespace dorva::cli
