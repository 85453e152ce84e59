// store_command_line.cc: `dorva import`, `dorva export` and `dorva migrate`
// as their command lines give them, on every platform: their help, their
// operands and options checked; the store's own work is in
// store_commands.cc (none on Windows).
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "cli/commands.h"
#include "cli/store_commands.h"
#include "platform/file_identity.h"
#include "platform/input_file.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/run_threads.h"
#include "run/run_target.h"
#include "run/scenario_check.h"
#include "scenario/scenario_loader.h"
#include "scenario/scenario_writer.h"

namespace dorva::cli {
namespace {

// Why `target`, taken for a scenario file, is no store.
std::string NotAStore(const std::string& target) {
  // Called only once the target has been refused as a store. An existing regular file may be a
  // store the user believes in, so the message says what a store is; standard input or a missing
  // file gets the shorter one.
  if (!platform::NamesStandardInput(target) && platform::KindOf(target) == platform::FileKind::kRegular)
    return target + ": not a SQLite database (a store is a SQLite database or a postgresql:// URI)";
  return target + ": a scenario file, not a store";
}

// Loads and checks the whole scenario before the store is opened, so a file that is refused leaves
// the store as it was.
int ImportCommand(const std::vector<std::string>& operands, const std::vector<std::string>& skip, bool strict,
                  const scenario::LoadOptions& load, const std::optional<std::string>& digits_text) {
  std::optional<int> digits;
  if (digits_text) {
    // Exactly one character is accepted, so "10", "-1" and an empty text are refused, and "7"
    // becomes 7 by subtracting '0'. An absent option stays empty, which is not the same as 0.
    if (digits_text->size() != 1 || (*digits_text)[0] < '0' || (*digits_text)[0] > '9')
      return UsageError("import", "--currency-digits is a number from 0 to 9, not '" + *digits_text + "'");
    digits = (*digits_text)[0] - '0';
  }
  if (operands.size() != 2) return UsageError("import", "import takes a scenario file and a store");
  const std::string& file = operands[0];
  const std::string& target = operands[1];
  if (!run::IsStoreTarget(target)) return UsageError("import", NotAStore(target));
  platform::InstallInterruptCleanup(kInterrupted);

  scenario::Scenario s;
  std::string error;
  if (!scenario::LoadScenarioFile(file, load, s, error)) {
    PrintError(error);
    return kExitUsage;
  }
  // The days are only checked here; ImportIntoStore receives them as the texts that were given.
  for (const std::string& day : skip) {
    if (!ParseDay(day))
      return UsageError("import", "--skip " + day + ": not a real date of the form YYYY-MM-DD");
  }
  scenario::Findings findings;
  // A false result means that the check itself could not be carried out. What it found in the
  // scenario comes back in `findings` and is judged by the next step.
  if (!run::CheckScenario(s, platform::RunThreads(0), scenario::PlausibilityCheck::Keep::kCounts, findings,
                          error)) {
    PrintMessage("dorva: %s\n", error.c_str());
    return kExitWriteFailed;
  }
  // kExitDone here means "go on", not that the import is finished. Any other status ends the
  // command before the store is touched.
  if (const int status = Plausible(file, findings, strict, "imported"); status != kExitDone) return status;
  return ImportIntoStore(s, target, skip, digits);
}

// The operands come in the opposite order to import: the store first, then the file.
int ExportCommand(const std::vector<std::string>& operands, const std::optional<std::string>& period) {
  if (operands.size() != 2) return UsageError("export", "export takes a store and a scenario file");
  const std::string& target = operands[0];
  const std::string& file = operands[1];
  if (!run::IsStoreTarget(target)) return UsageError("export", NotAStore(target));
  if (period && !ParseDay(*period))
    return UsageError("export", "--period " + *period + ": not a real date of the form YYYY-MM-DD");
  // Asked before anything is read or opened, because placing the output would otherwise replace
  // the store it was read from.
  if (run::NamesStoreFile(target, file)) return UsageError("export", file + " would overwrite the store");
  platform::InstallInterruptCleanup(kInterrupted);

  scenario::Scenario s;
  // The period is read in full before the output is opened, so a store that cannot be read leaves
  // no file. The cause has been printed by then.
  if (int status = 0; !ReadStorePeriod(target, period, "export", s, status)) return status;
  platform::OutputFile out;
  std::string error;
  // Opening, finishing and placing the file all share the failure exit below: whichever step fails
  // first leaves its cause in `error`, and the steps after it are skipped.
  if (out.Open(file, error)) {
    scenario::WriteScenario(s, [&out](std::string_view piece) {
      out.Write(piece);
      return out.ok();
    });
    if (out.Finish(error) && out.Publish(error)) return kExitDone;
  }
  PrintMessage("dorva: %s\n", error.c_str());
  return kExitWriteFailed;
}

int MigrateCommand(const std::vector<std::string>& operands) {
  if (operands.size() != 1) return UsageError("migrate", "migrate takes one store");
  if (!run::IsStoreTarget(operands[0])) return UsageError("migrate", NotAStore(operands[0]));
  return MigrateStore(operands[0]);
}

}  // namespace

void AddImportCommand(CommandLine& line) {
  struct Parsed {
    std::vector<std::string> operands, skip;
    bool strict = false;
    scenario::LoadOptions load;
    std::optional<std::string> currency_digits;
  };
  // Shared with the command's callback because the options are filled in after this function has
  // returned. Export and migrate below keep their values the same way.
  auto p = std::make_shared<Parsed>();
  CLI::App& command = line.Add(
      "import", [p] { return ImportCommand(p->operands, p->skip, p->strict, p->load, p->currency_digits); });
  line.Value(command, "--currency-digits", p->currency_digits, "a number");
  line.Flag(command, "--strict", p->strict);
  // Written straight into the load options that ImportCommand passes to the loader; their other
  // fields keep their defaults.
  line.StreamLimit(command, p->load.stream_limit_bytes);
  line.Each(command, "--skip", [p](const std::string& day) { p->skip.push_back(day); });
  line.Operands(command, p->operands);
}

void AddExportCommand(CommandLine& line) {
  struct Parsed {
    std::vector<std::string> operands;
    std::optional<std::string> period;
  };
  auto p = std::make_shared<Parsed>();
  CLI::App& command = line.Add("export", [p] { return ExportCommand(p->operands, p->period); });
  line.Value(command, "--period", p->period, "a value");
  line.Operands(command, p->operands);
}

void AddMigrateCommand(CommandLine& line) {
  auto operands = std::make_shared<std::vector<std::string>>();
  // The callback copies the shared pointer and does not move it, so `*operands` is valid whichever
  // argument is evaluated first, and the vector lives as long as the command.
  line.Operands(line.Add("migrate", [operands] { return MigrateCommand(*operands); }), *operands);
}

}  // namespace dorva::cli
