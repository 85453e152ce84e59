/*
 * Carries out the commands that work on a store: settling a period, showing a settled run again,
 * reading a period, importing and migrating. The two run classes are driven in steps: Open fills
 * the scenario and keeps the store's objects as members, the run then uses them, and Status turns
 * the final step into messages and an exit status. A failed store call leaves its cause in a
 * Failure object, which is reported once. The free functions do their whole work in one call and
 * return or set the exit status themselves.
 */
#include "cli/store_commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/counted.h"
#include "cli/store_failure.h"
#include "dorva/dorva.h"
#include "dorva/field_codec.hpp"
#include "dorva/layout.h"
#include "platform/interrupt.h"
#include "platform/os_user.h"
#include "store/add_next_period.h"
#include "store/date_text.h"
#include "store/run_recorder.h"
#include "store/run_replay.h"
#include "store/schema_version.h"
#include "store/store.h"
#include "store/store_target.h"

namespace dorva::cli {
namespace {

int StoreFailure(const store::Failure& failure) { return ReportStoreFailure(failure); }

// One settling of a period. Before Open has succeeded, settlement() gives null, and Status may be
// asked about the run whether or not Open succeeded.
class OpenedStoreRun : public StoreRun {
 public:
  OpenedStoreRun(std::string target, const StoreRequest& request)
      : target_(std::move(target)), request_(request) {}

  bool Open(scenario::Scenario& s, unsigned jobs, std::string& error) override {
    // A store that does not open leaves `settlement_` null as well, so the one test further down
    // covers both failures.
    payroll_ = store::OpenStore(target_, store::OpenMode::kExisting, failure_);
    if (payroll_) {
      store::SettleRequest settle{request_.period,
                                  request_.replace,
                                  request_.next,
                                  {platform::OperatingSystemUser(), DORVA_VERSION},
                                  {}};
      for (const run::ExplainChoice& c : request_.explain) settle.explain.push_back({c.employee, c.loan});
      settlement_ = payroll_->BeginSettlement(settle, failure_);
    }
    // The run holds at most about two batches a settling thread.
    const std::size_t held = 2 * static_cast<std::size_t>(std::max(jobs, 1u)) + 4;
    // The order matters: with --next the new period must be added before it can be read for the
    // run, and the first failure stops the rest with its cause in `failure_`. `held` grows with
    // the threads: 0 or 1 jobs give 6, and 8 jobs give 20.
    if (!settlement_ || (request_.next && !store::AddNextPeriod(payroll_->name(), *settlement_, failure_)) ||
        !settlement_->ReadForRun(s, held, loans_, failure_)) {
      error = failure_.message;
      return false;
    }
    // Made last, because it refers to the settlement and the loans, both of which exist only once
    // the read has succeeded.
    recorder_.emplace(
        *settlement_, loans_.get(),
        store::RunSummary{store::NowUtc(), DORVA_VERSION, dorva_version(), platform::OperatingSystemUser(), 0,
                          0, 0, request_.final_installment});
    return true;
  }
  // Falls back to the target as it was typed, so that messages have a name even when the store did
  // not open.
  const std::string& name() const override { return payroll_ ? payroll_->name() : target_; }
  run::LoanSource* loans() override { return loans_.get(); }
  run::Settlement* settlement() override { return recorder_ ? &*recorder_ : nullptr; }

  int Status(const run::WholeRunResult& r) override {
    switch (r.step) {
      case run::RunStep::kDone:
        Settled();
        return kExitDone;
      case run::RunStep::kNotOpened:
        return StoreFailure(failure_);
      case run::RunStep::kRunFailed:
        // A run can fail because the store stopped delivering loans. That cause is reported as a
        // store failure; any other goes to the general message at the end.
        if (loans_ && loans_->failed()) return StoreFailure(loans_->failure());
        break;
      case run::RunStep::kNotKept:
        return StoreFailure(recorder_->failure());
      case run::RunStep::kOutputsNotPlaced:
        // The store is the record of the run: the message says that it is
        // kept and how to write the outputs again.
        Settled();
        PrintMessage(
            "dorva: %s\n"
            "dorva: %s: run %lld is kept in the store, its outputs are not all in place; "
            "'dorva run STORE --period %s --replace' settles the period again and writes them\n",
            r.error.c_str(), name().c_str(), static_cast<long long>(recorder_->recorded().id),
            recorder_->recorded().period.c_str());
        // The run counts as settled in the store, yet the status reports a failure, so a script
        // does not take the outputs for complete.
        return kExitWriteFailed;
      default:
        break;
    }
    PrintMessage("dorva: %s\n", r.error.c_str());
    return kExitWriteFailed;
  }

 private:
  // Reads what the recorder noted about the kept run, so it is called only for the two steps that
  // come after the run was kept.
  void Settled() const {
    const store::RunRecord& recorded = recorder_->recorded();
    if (Quiet()) return;
    PrintMessage("dorva: %s: period %s settled by run %lld (%s, %s)\n", name().c_str(),
                 recorded.period.c_str(), static_cast<long long>(recorded.id),
                 Counted(recorded.loans, "loan", "loans").c_str(),
                 Counted(recorded.rows, "row", "rows").c_str());
  }

  std::string target_;
  StoreRequest request_;
  store::Failure failure_;
  // The members below depend on those above them: the recorder on the loans and the settlement,
  // and those on the store. Members are destroyed in reverse order, so this order must stay.
  std::unique_ptr<store::Store> payroll_;
  std::unique_ptr<store::Settlement> settlement_;
  std::unique_ptr<store::PeriodLoans> loans_;
  std::optional<store::RunRecorder> recorder_;
};

// Hands on the outcomes of one employee's loans (of one loan number)
// only.
class LoansOf : public run::RunObserver {
 public:
  LoansOf(run::RunObserver& to, std::string employee, std::optional<std::string> loan)
      : to_(to), employee_(std::move(employee)), loan_(std::move(loan)) {}
  void Settled(const run::LoanOutcome& o) override {
    const unsigned char* msp = o.after->msp.data();
    // The employee and loan number are read from fixed places in the loan's record and compared as
    // whole texts, so a code that merely begins with the wanted one does not pass.
    if (codec::LoadText(msp + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH) != employee_) return;
    if (loan_ && codec::LoadText(msp + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH) != *loan_) return;
    to_.Settled(o);
  }
  // Filtering cannot fail by itself, so a loan that was left out never counts as an error.
  bool ok() const override { return to_.ok(); }

 private:
  run::RunObserver& to_;
  std::string employee_;
  std::optional<std::string> loan_;
};

// A settled run read again (`dorva show`): its period's scenario and what
// it left, checked against their seals, handed on to the outputs.
class OpenedShownRun : public ShownRun {
 public:
  OpenedShownRun(std::string target, const ShowRequest& request)
      : target_(std::move(target)), request_(request) {}

  bool Open(scenario::Scenario& s, unsigned /*jobs*/, std::string& error) override {
    payroll_ = store::OpenStore(target_, store::OpenMode::kExisting, failure_);
    store::RunSelector which;
    which.period = request_.period;
    if (request_.run) which.run = std::stoll(*request_.run);
    // Fills three things at once: the scenario for the caller, the stored run that Replay reads,
    // and the log record that Status and final_installment() use. None of those may be used before
    // this has succeeded.
    if (!payroll_ || !payroll_->ReadRun(which, s, run_, record_, failure_)) {
      error = failure_.message;
      return false;
    }
    return true;
  }
  const std::string& name() const override { return payroll_ ? payroll_->name() : target_; }
  std::optional<bool> final_installment() const override {
    // Three answers are possible: an empty text means that the run has no recorded setting, "on"
    // means true, and any other text means false.
    if (record_.final_installment.empty()) return std::nullopt;
    return record_.final_installment == "on";
  }
  bool replays() const override { return true; }
  bool Replay(scenario::Scenario& s, run::RunObserver& observer, std::string& error) override {
    // Without an employee the observer gets every loan directly. A loan number by itself has no
    // effect here, as it is looked at only together with an employee.
    if (!request_.employee) return store::ReplayRun(s, run_, observer, error);
    // The filter lives on the stack for the length of the replay and passes chosen loans to the
    // caller's observer.
    LoansOf some(observer, *request_.employee, request_.loan);
    return store::ReplayRun(s, run_, some, error);
  }

  int Status(const run::WholeRunResult& r) override {
    if (r.step == run::RunStep::kNotOpened) return StoreFailure(failure_);
    if (r.step != run::RunStep::kDone) {
      PrintMessage("dorva: %s\n", r.error.c_str());
      return kExitWriteFailed;
    }
    if (!Quiet()) {
      PrintMessage("dorva: %s: the outputs of run %lld (%s, ended %s) made again from the store\n",
                   name().c_str(), static_cast<long long>(record_.id), record_.status.c_str(),
                   record_.ended.c_str());
    }
    // Printed even when quiet, unlike the message above, because the outputs may differ from those
    // first written. The status is still success.
    if (record_.dorva_version != DORVA_VERSION) {
      PrintMessage(
          "dorva: %s: run %lld was made by dorva %s; these are its outputs as dorva %s writes them\n",
          name().c_str(), static_cast<long long>(record_.id), record_.dorva_version.c_str(), DORVA_VERSION);
    }
    return kExitDone;
  }

 private:
  std::string target_;
  ShowRequest request_;
  store::Failure failure_;
  std::unique_ptr<store::Store> payroll_;
  store::StoredRun run_;
  store::LoggedRun record_;
};

}  // namespace

std::unique_ptr<ShownRun> ShownRun::For(const std::string& target, const ShowRequest& request,
                                        int& /*status*/) {
  // Nothing is opened yet, so making the object leaves the status alone; failures appear in Open
  // and Status.
  return std::make_unique<OpenedShownRun>(target, request);
}

std::unique_ptr<StoreRun> StoreRun::For(const std::string& target, const StoreRequest& request,
                                        int& /*status*/) {
  return std::make_unique<OpenedStoreRun>(target, request);
}

// On false the cause has been printed and `status` set; on true `status` is left as it was. The
// period is taken by value because one is chosen here when none is given.
bool ReadStorePeriod(const std::string& target, std::optional<std::string> period, const char* command,
                     scenario::Scenario& s, int& status, std::string* shown, bool last_when_all_settled) {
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
    // Takes the first period without a run, in the order the store lists them: with the first two
    // of three settled, the third is read.
    for (const store::PeriodEntry& p : periods) {
      if (!p.run) {
        period = p.first_day;
        break;
      }
    }
    // Only callers that ask for it get the last settled period instead, and the user is told which
    // one. An empty list has no last entry and goes on to the refusal below.
    if (!period && last_when_all_settled && !periods.empty()) {
      period = periods.back().first_day;
      if (!Quiet()) {
        PrintMessage(
            "dorva: %s: every period of the store is settled; the last one, %s, is read (--period "
            "names another)\n",
            payroll->name().c_str(), period->c_str());
      }
    }
    if (!period) {
      PrintMessage("dorva: %s: every period of the store is settled; --period names one to %s\n",
                   payroll->name().c_str(), command);
      status = kExitUsage;
      return false;
    }
  }
  if (!payroll->ReadScenario(*period, s, failure)) {
    status = StoreFailure(failure);
    return false;
  }
  if (shown != nullptr) *shown = payroll->name() + ": period " + *period;
  return true;
}

int ImportIntoStore(const scenario::Scenario& s, const std::string& target,
                    const std::vector<std::string>& skip, std::optional<int> currency_digits) {
  // A new SQLite store is made apart and put in place only once its first
  // period is committed: a failed import leaves nothing behind.
  store::Failure failure;
  auto payroll = store::OpenStore(target, store::OpenMode::kCreate, failure);
  // The import is tried only if the store opened. Either failure skips this block and reaches the
  // single report at the end, with its cause in `failure`.
  if (payroll && payroll->Import(s, {{platform::OperatingSystemUser(), DORVA_VERSION}, skip, currency_digits},
                                 failure)) {
    if (Quiet()) return kExitDone;
    PrintMessage("dorva: %s: period %s to %s imported (%s)\n", payroll->name().c_str(),
                 store::DateText(codec::LoadDate(s.cpr.data() + DORVA_CPR_F_INI)).c_str(),
                 store::DateText(codec::LoadDate(s.cpr.data() + DORVA_CPR_F_FIN)).c_str(),
                 Counted(static_cast<long long>(s.loans.size()), "loan", "loans").c_str());
    return kExitDone;
  }
  return StoreFailure(failure);
}

int MigrateStore(const std::string& target) {
  store::Failure failure;
  auto payroll = store::OpenStore(target, store::OpenMode::kMigrate, failure);
  int from = 0;
  // Migrate sets `from` to the version it found, and the messages below rely on that.
  if (!payroll || !payroll->Migrate(from, failure)) return StoreFailure(failure);
  if (Quiet()) return kExitDone;
  if (from == store::kSchemaVersion) {
    PrintMessage("dorva: %s: already of schema version %d\n", payroll->name().c_str(), from);
  } else {
    PrintMessage("dorva: %s: migrated from schema version %d to %d\n", payroll->name().c_str(), from,
                 store::kSchemaVersion);
    // What SQL that read the store sees change (docs/store.md).
    if (from < 4) {
      // Only for stores that crossed version 4: one coming from 3 gets this notice, one from 4
      // does not. A store that was already current never gets here.
      std::fprintf(
          stderr,
          "dorva: %s: every period is digested and every run sealed; the trace is kept in compressed "
          "blocks, no longer in the table trace_line: 'dorva show STORE --run N --trace FILE' gives a "
          "run's trace lines\n",
          payroll->name().c_str());
    }
  }
  return kExitDone;
}

}  // namespace dorva::cli
