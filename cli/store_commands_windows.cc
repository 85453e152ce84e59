// The Windows build has no store: every target of `dorva run` is a
// scenario file, and the store commands say so.
#include <cstdio>
#include <memory>
#include <vector>

#include "cli/commands.h"
#include "cli/store_commands.h"

namespace dorva::cli {
namespace {

int NoStore(const char* command) {
  std::fprintf(stderr, "dorva: %s: the Windows build of dorva has no store; use a Linux build\n", command);
  return kExitUsage;
}

constexpr char kNoStoreHelp[] = "The Windows build of dorva has no store; use a Linux build.\n";

void AddNoStoreCommand(CommandLine& line, const char* name) {
  auto operands = std::make_shared<std::vector<std::string>>();
  line.Operands(line.Add(name, kNoStoreHelp, [name] { return NoStore(name); }), *operands);
}

}  // namespace

void AddImportCommand(CommandLine& line) { AddNoStoreCommand(line, "import"); }
void AddExportCommand(CommandLine& line) { AddNoStoreCommand(line, "export"); }
void AddMigrateCommand(CommandLine& line) { AddNoStoreCommand(line, "migrate"); }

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
