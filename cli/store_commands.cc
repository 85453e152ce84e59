#include "cli/store_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "dorva/dorva.h"
#include "platform/interrupt.h"
#include "platform/os_user.h"
#include "platform/output_file.h"
#include "scenario/scenario_loader.h"
#include "scenario/scenario_writer.h"
#include "store/add_next_period.h"
#include "store/date_text.h"
#include "store/run_recorder.h"
#include "store/schema_version.h"
#include "store/store.h"
#include "store/store_target.h"

namespace dorva::cli {
namespace {

constexpr char kImportUsage[] =
    "Usage: dorva import SCENARIO.json STORE\n"
    "\n"
    "Checks SCENARIO.json whole, as 'dorva run' does, and adds it to STORE in\n"
    "one transaction: its period (named by its first day), payroll type,\n"
    "concepts, variables and loans as they stand at the period's start. A STORE\n"
    "that does not exist yet is created with this period as its first.\n"
    "\n"
    "STORE is a postgresql:// URI or the path of a SQLite database.\n"
    "\n"
    "Exit status: 0 imported; 1 the store failed while writing (disk full,\n"
    "connection lost); 2 a usage error, an invalid scenario, a store that cannot\n"
    "be opened, or a period the store holds already or that overlaps one of its\n"
    "periods. On 1 and 2 the store is left as it was.\n";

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

int StoreFailure(const store::Failure& failure) {
  std::fprintf(stderr, "dorva: %s\n", failure.message.c_str());
  return failure.status;
}

bool IsStore(const std::string& target) { return store::KindOf(target) != store::TargetKind::kScenarioFile; }

// A SQLite file that the import created: removed again when the import
// fails, so that a failed first import leaves nothing behind.
void RemoveCreated(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix, ec);
}

class OpenedStoreRun : public StoreRun {
 public:
  OpenedStoreRun(std::unique_ptr<store::Store> payroll, std::unique_ptr<store::Settlement> settlement,
                 std::unique_ptr<store::PeriodLoans> loans)
      : started_(store::NowUtc()),
        payroll_(std::move(payroll)),
        settlement_(std::move(settlement)),
        loans_(std::move(loans)),
        recorder_(*settlement_) {}

  const std::string& name() const override { return payroll_->name(); }
  scenario::RunObserver& recorder() override { return recorder_; }
  run::LoanSource* loans() override { return loans_.get(); }
  int RunFailed(const std::string& error) override {
    if (loans_ && loans_->failed()) return StoreFailure(loans_->failure());
    std::fprintf(stderr, "dorva: %s\n", error.c_str());
    return store::kRunError;
  }

  int Commit(std::size_t loans) override {
    if (!recorder_.ok()) return StoreFailure(recorder_.failure());
    if (loans_ && loans_->failed()) return StoreFailure(loans_->failure());
    const store::RunSummary summary{started_, DORVA_VERSION, dorva_version(), platform::OperatingSystemUser(),
                                    static_cast<std::int64_t>(loans)};
    store::Failure failure;
    if (!settlement_->Commit(summary, recorded_, failure)) return StoreFailure(failure);
    std::fprintf(stderr, "dorva: %s: period %s settled by run %lld (%lld loans, %lld rows)\n",
                 payroll_->name().c_str(), recorded_.period.c_str(), static_cast<long long>(recorded_.id),
                 static_cast<long long>(recorded_.loans), static_cast<long long>(recorded_.rows));
    return kExitDone;
  }

  int OutputsNotPlaced(const std::string& error) override {
    std::fprintf(stderr,
                 "dorva: %s\n"
                 "dorva: %s: run %lld is kept in the store, its outputs are not all in place; "
                 "'dorva run STORE --period %s --replace' settles the period again and writes them\n",
                 error.c_str(), payroll_->name().c_str(), static_cast<long long>(recorded_.id),
                 recorded_.period.c_str());
    return store::kRunError;
  }

 private:
  std::string started_;
  std::unique_ptr<store::Store> payroll_;
  std::unique_ptr<store::Settlement> settlement_;
  std::unique_ptr<store::PeriodLoans> loans_;
  store::RunRecorder recorder_;
  store::RunRecord recorded_;
};

}  // namespace

bool IsStoreTarget(const std::string& target) { return IsStore(target); }

std::optional<std::string> CheckStoreRequest(const std::string& target, const StoreRequest& request) {
  if (!IsStore(target)) {
    if (request.period || request.replace || request.next)
      return "--period, --replace and --next settle a period of a store, not a scenario file";
    return std::nullopt;
  }
  if (request.next && (request.period || request.replace))
    return "--next makes the period after the last settled one: it takes no --period or --replace";
  if (request.replace && !request.period) return "--replace needs the --period to settle again";
  if (request.period && !store::IsDateText(*request.period))
    return "--period " + *request.period + ": not a real date of the form YYYY-MM-DD";
  return std::nullopt;
}

std::unique_ptr<StoreRun> StoreRun::Begin(const std::string& target, const StoreRequest& request,
                                          unsigned jobs, scenario::Scenario& s, int& status) {
  store::Failure failure;
  auto payroll = store::OpenStore(target, store::OpenMode::kExisting, failure);
  std::unique_ptr<store::Settlement> settlement;
  if (payroll)
    settlement = payroll->BeginSettlement({request.period, request.replace, request.next}, failure);
  // The run holds at most about two batches a settling thread.
  const std::size_t held = 2 * static_cast<std::size_t>(std::max(jobs, 1u)) + 4;
  std::unique_ptr<store::PeriodLoans> loans;
  if (settlement && (!request.next || store::AddNextPeriod(payroll->name(), *settlement, failure)) &&
      settlement->ReadForRun(s, held, loans, failure))
    return std::make_unique<OpenedStoreRun>(std::move(payroll), std::move(settlement), std::move(loans));
  status = StoreFailure(failure);
  return nullptr;
}

bool ReadStorePeriod(const std::string& target, std::optional<std::string> period, const char* command,
                     scenario::Scenario& s, int& status) {
  store::Failure failure;
  auto payroll = store::OpenStore(target, store::OpenMode::kExisting, failure);
  if (!payroll) {
    status = StoreFailure(failure);
    return false;
  }
  if (!period) {
    std::vector<store::PeriodEntry> periods;
    if (!payroll->Periods(periods, failure)) {
      status = StoreFailure(failure);
      return false;
    }
    for (const store::PeriodEntry& p : periods) {
      if (!p.run) {
        period = p.first_day;
        break;
      }
    }
    if (!period) {
      std::fprintf(stderr, "dorva: %s: every period of the store is settled; --period names one to %s\n",
                   payroll->name().c_str(), command);
      status = kExitUsage;
      return false;
    }
  }
  if (!payroll->ReadScenario(*period, s, failure)) {
    status = StoreFailure(failure);
    return false;
  }
  return true;
}

namespace {

int ImportCommand(const std::vector<std::string>& operands) {
  if (operands.size() != 2) return UsageError("import", "import takes a scenario file and a store");
  const std::string& file = operands[0];
  const std::string& target = operands[1];
  if (!IsStore(target)) return UsageError("import", target + ": a scenario file, not a store");

  scenario::Scenario s;
  std::string error;
  if (!scenario::LoadScenarioFile(file, s, error)) {
    std::fprintf(stderr, "dorva: %s\n", error.c_str());
    return kExitUsage;
  }
  std::string why;
  const bool sqlite_new = store::KindOf(target) == store::TargetKind::kSqlite &&
                          store::ProbeSqliteFile(target, why) == store::SqliteFile::kMissing;
  store::Failure failure;
  {
    auto payroll = store::OpenStore(target, store::OpenMode::kCreate, failure);
    if (payroll && payroll->Import(s, failure)) {
      std::fprintf(stderr, "dorva: %s: period %s to %s imported (%zu loans)\n", payroll->name().c_str(),
                   store::DateText(codec::LoadDate(s.cpr.data() + DORVA_CPR_F_INI)).c_str(),
                   store::DateText(codec::LoadDate(s.cpr.data() + DORVA_CPR_F_FIN)).c_str(), s.loans.size());
      return kExitDone;
    }
  }
  if (sqlite_new) RemoveCreated(target);
  return StoreFailure(failure);
}

int ExportCommand(const std::vector<std::string>& operands, const std::optional<std::string>& period) {
  if (operands.size() != 2) return UsageError("export", "export takes a store and a scenario file");
  const std::string& target = operands[0];
  const std::string& file = operands[1];
  if (!IsStore(target)) return UsageError("export", target + ": a scenario file, not a store");
  if (period && !store::IsDateText(*period))
    return UsageError("export", "--period " + *period + ": not a real date of the form YYYY-MM-DD");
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
  if (!IsStore(operands[0])) return UsageError("migrate", operands[0] + ": a scenario file, not a store");
  store::Failure failure;
  auto payroll = store::OpenStore(operands[0], store::OpenMode::kMigrate, failure);
  int from = 0;
  if (!payroll || !payroll->Migrate(from, failure)) return StoreFailure(failure);
  if (from == store::kSchemaVersion) {
    std::fprintf(stderr, "dorva: %s: already of schema version %d\n", payroll->name().c_str(), from);
  } else {
    std::fprintf(stderr, "dorva: %s: migrated from schema version %d to %d\n", payroll->name().c_str(), from,
                 store::kSchemaVersion);
  }
  return kExitDone;
}

}  // namespace

void AddImportCommand(CommandLine& line) {
  auto operands = std::make_shared<std::vector<std::string>>();
  line.Operands(line.Add("import", kImportUsage, [operands] { return ImportCommand(*operands); }), *operands);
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
