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
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/run_threads.h"
#include "run/run_target.h"
#include "run/scenario_check.h"
#include "scenario/scenario_loader.h"
#include "scenario/scenario_writer.h"

namespace dorva::cli {
namespace {

constexpr char kImportUsage[] =
    "Usage: dorva import SCENARIO.json STORE [--skip YYYY-MM-DD]... [--strict]\n"
    "                    [--currency-digits N] [--stream-limit SIZE]\n"
    "\n"
    "Checks SCENARIO.json whole, as 'dorva run' does, and adds it to STORE in\n"
    "one transaction: its period (named by its first day), payroll type,\n"
    "concepts, variables and loans as they stand at the period's start. A STORE\n"
    "that does not exist yet is created with this period as its first.\n"
    "The count of the scenario's plausibility findings ('dorva check') is told\n"
    "on standard error; --strict imports nothing while any stands.\n"
    "\n"
    "A period must follow the period before it without a gap (its first day\n"
    "the day after that one's last) and be followed so by the next one. A gap\n"
    "is refused unless --skip names its first day: no payroll is settled in\n"
    "those days, and the store records it with the period.\n"
    "\n"
    "--currency-digits N (0 to 9; 2 unless set) sets the store's currency: the\n"
    "decimals of its smallest unit, which amounts a person reads (dorva log,\n"
    "statement) are rounded to; the store keeps every amount exact.\n"
    "\n"
    "STORE is a postgresql:// URI or the path of a SQLite database. A\n"
    "SCENARIO.json that is no regular file (a pipe) is read up to --stream-limit\n"
    "(default 2G, such as 4G or 3000M).\n"
    "\n"
    "Exit status: 0 imported; 1 the store failed while writing (disk full,\n"
    "connection lost); 2 a usage error, an invalid scenario, a store that cannot\n"
    "be opened, a period the store holds already, that overlaps one of its\n"
    "periods, that ends before it starts or that leaves a gap, or plausibility\n"
    "findings with --strict. On 1 and 2 the store is left as it was.\n";

constexpr char kExportUsage[] =
    "Usage: dorva export STORE [--period YYYY-MM-DD] SCENARIO.json\n"
    "\n"
    "Writes the period of STORE that starts on the --period day (without it,\n"
    "the earliest period not settled yet) as a scenario file, its loans as they\n"
    "stand at the period's start, ready for 'dorva run'. SCENARIO.json may be\n"
    "'-' for standard output; a file is put in place only when complete.\n"
    "\n"
    "Exit status: 0 written; 1 the file could not be written; 2 a usage error,\n"
    "a store that cannot be opened, or no such period.\n";

constexpr char kMigrateUsage[] =
    "Usage: dorva migrate STORE\n"
    "\n"
    "Brings STORE, made by an earlier dorva, to this dorva's schema version, in\n"
    "one transaction. A store of a newer version is refused.\n"
    "\n"
    "Exit status: 0 migrated or already current; 1 the store failed while\n"
    "writing; 2 a usage error or a store that cannot be opened.\n";

// Why `target`, taken for a scenario file, is no store.
std::string NotAStore(const std::string& target) {
  if (platform::KindOf(target) == platform::FileKind::kRegular)
    return target + ": not a SQLite database (a store is a SQLite database or a postgresql:// URI)";
  return target + ": a scenario file, not a store";
}

int ImportCommand(const std::vector<std::string>& operands, const std::vector<std::string>& skip, bool strict,
                  const scenario::LoadOptions& load, const std::optional<std::string>& digits_text) {
  std::optional<int> digits;
  if (digits_text) {
    if (digits_text->size() != 1 || (*digits_text)[0] < '0' || (*digits_text)[0] > '9')
      return UsageError("import", "--currency-digits is a number from 0 to 9, not '" + *digits_text + "'");
    digits = (*digits_text)[0] - '0';
  }
  if (operands.size() != 2) return UsageError("import", "import takes a scenario file and a store");
  const std::string& file = operands[0];
  const std::string& target = operands[1];
  if (!run::IsStoreTarget(target)) return UsageError("import", NotAStore(target));

  scenario::Scenario s;
  std::string error;
  if (!scenario::LoadScenarioFile(file, load, s, error)) {
    PrintError(error);
    return kExitUsage;
  }
  for (const std::string& day : skip) {
    if (!ParseDay(day))
      return UsageError("import", "--skip " + day + ": not a real date of the form YYYY-MM-DD");
  }
  scenario::Findings findings;
  if (!run::CheckScenario(s, platform::RunThreads(0), scenario::PlausibilityCheck::Keep::kCounts, findings,
                          error)) {
    std::fprintf(stderr, "dorva: %s\n", error.c_str());
    return kExitWriteFailed;
  }
  if (const int status = Plausible(file, findings, strict, "imported"); status != kExitDone) return status;
  return ImportIntoStore(s, target, skip, digits);
}

int ExportCommand(const std::vector<std::string>& operands, const std::optional<std::string>& period) {
  if (operands.size() != 2) return UsageError("export", "export takes a store and a scenario file");
  const std::string& target = operands[0];
  const std::string& file = operands[1];
  if (!run::IsStoreTarget(target)) return UsageError("export", NotAStore(target));
  if (period && !ParseDay(*period))
    return UsageError("export", "--period " + *period + ": not a real date of the form YYYY-MM-DD");
  if (run::NamesStoreFile(target, file)) return UsageError("export", file + " would overwrite the store");
  platform::InstallInterruptCleanup();

  scenario::Scenario s;
  if (int status = 0; !ReadStorePeriod(target, period, "export", s, status)) return status;
  platform::OutputFile out;
  std::string error;
  if (out.Open(file, error)) {
    scenario::WriteScenario(s, [&out](std::string_view piece) {
      out.Write(piece);
      return out.ok();
    });
    if (out.Finish(error) && out.Publish(error)) return kExitDone;
  }
  std::fprintf(stderr, "dorva: %s\n", error.c_str());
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
  auto p = std::make_shared<Parsed>();
  CLI::App& command = line.Add("import", kImportUsage, [p] {
    return ImportCommand(p->operands, p->skip, p->strict, p->load, p->currency_digits);
  });
  line.Value(command, "--currency-digits", p->currency_digits, "a number");
  line.Flag(command, "--strict", p->strict);
  line.Each(
      command, "--stream-limit",
      [p](const std::string& text) {
        if (const auto problem = ParseStreamLimit(text, p->load.stream_limit_bytes))
          throw UsageProblem{*problem};
      },
      "a size");
  line.Each(command, "--skip", [p](const std::string& day) { p->skip.push_back(day); });
  line.Operands(command, p->operands);
}

void AddExportCommand(CommandLine& line) {
  struct Parsed {
    std::vector<std::string> operands;
    std::optional<std::string> period;
  };
  auto p = std::make_shared<Parsed>();
  CLI::App& command = line.Add("export", kExportUsage, [p] { return ExportCommand(p->operands, p->period); });
  line.Value(command, "--period", p->period, "a value");
  line.Operands(command, p->operands);
}

void AddMigrateCommand(CommandLine& line) {
  auto operands = std::make_shared<std::vector<std::string>>();
  line.Operands(line.Add("migrate", kMigrateUsage, [operands] { return MigrateCommand(*operands); }),
                *operands);
}

}  // namespace dorva::cli
