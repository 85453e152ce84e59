#include "cli/store_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "dorva/dorva.h"
#include "platform/interrupt.h"
#include "platform/os_user.h"
#include "store/add_next_period.h"
#include "store/date_text.h"
#include "store/run_recorder.h"
#include "store/schema_version.h"
#include "store/store.h"
#include "store/store_target.h"

namespace dorva::cli {
namespace {

int StoreFailure(const store::Failure& failure) {
  std::fprintf(stderr, "dorva: %s\n", failure.message.c_str());
  return failure.status;
}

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

int ImportIntoStore(const scenario::Scenario& s, const std::string& target) {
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

int MigrateStore(const std::string& target) {
  store::Failure failure;
  auto payroll = store::OpenStore(target, store::OpenMode::kMigrate, failure);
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

}  // namespace dorva::cli
