// The Windows build has no store: every target of `dorva run` is a
// scenario file, and the store commands say so.
#include <cstdio>

#include "cli/store_commands.h"

namespace dorva::cli {
namespace {

int NoStore(const char* command) {
  std::fprintf(stderr, "dorva: %s: the Windows build of dorva has no store; use a Linux build\n", command);
  return 2;
}

}  // namespace

int ImportCommand(int, char**) { return NoStore("import"); }
int ExportCommand(int, char**) { return NoStore("export"); }
int MigrateCommand(int, char**) { return NoStore("migrate"); }

bool IsStoreTarget(const std::string&) { return false; }

std::optional<std::string> CheckStoreRequest(const std::string&, const StoreRequest& request) {
  if (request.period || request.replace)
    return "--period and --replace need a store, which the Windows build lacks";
  return std::nullopt;
}

bool ReadStorePeriod(const std::string&, std::optional<std::string>, const char* command, scenario::Scenario&,
                     int& status) {
  status = NoStore(command);
  return false;
}

std::unique_ptr<StoreRun> StoreRun::Begin(const std::string&, const StoreRequest&, unsigned,
                                          scenario::Scenario&, int& status) {
  status = NoStore("run");
  return nullptr;
}

}  // namespace dorva::cli
