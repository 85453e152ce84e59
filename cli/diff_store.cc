// diff_store.cc: the store's side of `dorva diff STORE [--period DAY]`:
// the loans of a settled period's current run and of the settled period
// before it, each run replayed from the store (POSIX only).
#include "cli/diff_store.h"

#include <cstdio>

#include "cli/command_line.h"
#include "cli/store_failure.h"
#include "store/run_replay.h"
#include "store/store.h"

namespace dorva::cli {
namespace {

// Each replayed loan as its call left it, its balance the one the period
// gave it.
class Collect : public run::RunObserver {
 public:
  Collect(const scenario::Scenario& s, std::vector<explain::LoanSide>& loans) : reader_(s), loans_(loans) {
    balances_.reserve(s.loans.size());
    for (std::size_t i = 0; i < s.loans.size(); ++i) balances_.push_back(s.loans[i].balance);
  }
  void Settled(const run::LoanOutcome& o) override {
    explain::LoanSide side = reader_.Read(o);
    const double balance = o.loan < balances_.size() ? balances_[o.loan] : side.balance;
    side.balance_after += balance - side.balance;
    side.balance = balance;
    loans_.push_back(std::move(side));
  }

 private:
  explain::LoanReader reader_;
  std::vector<explain::LoanSide>& loans_;
  std::vector<double> balances_;
};

// Replays the current run of the period that starts on `first_day` into
// `loans`; false with `error`.
bool ReplayPeriod(store::Store& payroll, const std::string& first_day, std::vector<explain::LoanSide>& loans,
                  std::string& error) {
  scenario::Scenario s;
  store::StoredRun run;
  store::LoggedRun record;
  store::Failure failure;
  if (!payroll.ReadRun({first_day, std::nullopt}, s, run, record, failure)) {
    error = failure.message;
    return false;
  }
  Collect collect(s, loans);
  return store::ReplayRun(s, run, collect, error);
}

}  // namespace

bool StorePreviousLoans(const std::string& target, const StoreRequest& settle, bool shown_last,
                        std::vector<explain::LoanSide>& before, std::string& previous, int& currency_digits,
                        std::string& error) {
  store::Failure failure;
  auto payroll = store::OpenStore(target, store::OpenMode::kExisting, failure);
  store::StoreLog log;
  if (!payroll || !payroll->Log(log, failure)) {
    error = failure.message;
    return false;
  }
  currency_digits = log.currency_digits;
  // The first day of the period the run settles: the one named, the
  // earliest not settled, or (with --next) after every period.
  std::string settles = settle.period.value_or("");
  if (settle.next) settles = "9999-99-99";
  for (const store::LoggedPeriod& p : log.periods) {
    if (shown_last && !settle.period && !p.runs.empty()) settles = p.first_day;
    if (!shown_last && !settle.period && !settle.next && p.runs.empty()) {
      settles = p.first_day;
      break;
    }
  }
  previous.clear();
  for (const store::LoggedPeriod& p : log.periods)
    if (!p.runs.empty() && p.first_day < settles) previous = p.first_day;
  return previous.empty() || ReplayPeriod(*payroll, previous, before, error);
}

int StoreDiffLoans(const std::string& target, const std::optional<std::string>& period,
                   std::vector<explain::LoanSide>& before, std::vector<explain::LoanSide>& now,
                   std::string& shown) {
  store::Failure failure;
  auto payroll = store::OpenStore(target, store::OpenMode::kExisting, failure);
  if (!payroll) return ReportStoreFailure(failure);
  store::StoreLog log;
  if (!payroll->Log(log, failure)) return ReportStoreFailure(failure);
  // The settled periods, in order; the one asked for (else the last) and
  // the one before it.
  std::vector<const store::LoggedPeriod*> settled;
  for (const store::LoggedPeriod& p : log.periods)
    if (!p.runs.empty()) settled.push_back(&p);
  std::size_t at = settled.size();
  for (std::size_t i = 0; i < settled.size(); ++i)
    if (period && settled[i]->first_day == *period) at = i;
  if (!period && !settled.empty()) at = settled.size() - 1;
  if (at == settled.size()) {
    PrintMessage("dorva: %s: %s\n", payroll->name().c_str(),
                 period ? ("no settled period starts on " + *period).c_str() : "no period is settled yet");
    return 2;
  }
  if (at == 0) {
    PrintMessage("dorva: %s: period %s: no settled period before it to compare with\n",
                 payroll->name().c_str(), settled[at]->first_day.c_str());
    return 2;
  }
  const store::LoggedPeriod* pair[2] = {settled[at - 1], settled[at]};
  std::vector<explain::LoanSide>* sides[2] = {&before, &now};
  for (int k = 0; k < 2; ++k) {
    std::string error;
    if (!ReplayPeriod(*payroll, pair[k]->first_day, *sides[k], error)) {
      PrintMessage("dorva: %s: period %s: %s\n", payroll->name().c_str(), pair[k]->first_day.c_str(),
                   error.c_str());
      return 2;
    }
  }
  shown = payroll->name() + ": period " + pair[1]->first_day + " against " + pair[0]->first_day;
  return 0;
}

}  // namespace dorva::cli
