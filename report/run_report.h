// run_report.h: RunReport, the HTML report of a payroll run: one
// self-contained page (style, script and chart inline, nothing fetched)
// with the run at a glance, the loans worth a second look, every loan in a
// table and, for the loans traced, the trace laid out as labelled steps.
// An observer of the run: fed each call's outcome in scenario order on the
// run's thread, then asked for the page.
#ifndef DORVA_REPORT_RUN_REPORT_H_
#define DORVA_REPORT_RUN_REPORT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "explain/run_diff.h"
#include "explain/trace_steps.h"
#include "report/money_cells.h"
#include "report/page.h"
#include "run/decimal_total.h"
#include "run/run_results.h"
#include "scenario/scenario.h"

namespace dorva::report {

// How much of a large run the page lays out in full. The table holds every
// loan; the totals and counts are always over every loan.
struct RunReportLimits {
  std::size_t reason_loans = 1000;  // the first loans listed under each reason
  std::size_t traced_loans = 200;   // the first traced loans laid out step by step
};

// Why a loan deserves a second look.
enum class Reason {
  kBeyondBalance,       // the capital part went beyond the balance: it ends below 0
  kFinalInstallment,    // the host's final-installment rule lowered the installment
  kNegativeCapital,     // the installment did not cover the interest
  kInstallmentBounded,  // normal interest lowered the installment
  kInsuranceNotFound,   // the insurance concept is missing from the concept file
  kInterestNotGenerated,
  kWriteBack,  // F_Ult_Int or Per_I written into the loan record
  kChargedWithoutBalance,
  kDueNothingDeducted,  // an installment fell due on a balance, and no interest or capital was posted
};
inline constexpr std::size_t kReasons = 9;

// Which of the loan's concepts a row was posted under.
enum class Role { kInterest, kCapital, kNegativeCapital, kInsurance, kOther };
inline constexpr std::size_t kRoles = 5;

// Appends one call's trace lines laid out as the steps of the call (each
// line's values beside their names and meanings, the line as written
// below), as the pages show them; `known` as for explain::ReadTraceLine.
void AppendTraceLayout(std::string& out, std::string_view trace, const explain::KnownValues& known);

class RunReport : public run::RunObserver {
 public:
  // `source_name` is how the page names the scenario file, or the store
  // when `store` (its header then says "Store"); amounts are shown
  // rounded to `decimals` places.
  RunReport(const scenario::Scenario& s, std::string source_name, RunReportLimits limits = {},
            int decimals = 2, bool store = false);

  void Settled(const run::LoanOutcome& outcome) override;
  // Takes the rows of the table the batch's page_data holds, when made
  // (AppendBatchData), and the rest of each outcome as Settled does.
  void SettledBatch(const run::OutcomeBatch& batch) override;
  // Appends the rows of the table of the consecutive loans `outcomes`, as
  // the page holds them but for the first's employee, always written in
  // full (SettledBatch puts the page's own in its place). Pure: called on
  // the threads that settle the loans (run::RunSettings::page_data).
  static void AppendBatchData(std::span<const run::LoanOutcome> outcomes, std::string& out);
  // Whether the run had the final-installment rule on (run/final_installment.h);
  // the page says which.
  void SetFinalInstallment(bool on) { final_installment_ = on; }

  // For a store run: what changed against the settled period before (its
  // first day `previous`; "" when there is none), or why it is not known
  // (`unknown`, not empty). Set before Page().
  void SetChanges(const explain::RunDiff* diff, std::string previous, std::string unknown = {}) {
    changes_ = diff;
    previous_ = std::move(previous);
    changes_unknown_ = std::move(unknown);
  }

  // The page, once every loan is settled.
  std::string Page() const;

 private:
  struct Total {
    Role role;
    std::string code;
    std::size_t rows = 0;
    MoneyTotal amount;
  };
  struct Traced {
    std::string employee, loan;  // as shown: trailing spaces removed
    std::string employee_field;  // MSP:EMPLEADO as the record holds it
    std::string outcome;         // what the call decided and posted, in words
    std::string trace;
    bool explained;  // its trace turned on for this run only, on request
  };

  void WriteGlance(std::string& out) const;
  void WriteRoleChart(std::string& out, const std::vector<const Total*>& order) const;
  void WriteReasons(std::string& out) const;
  void WriteTable(std::string& out) const;
  // Everything of a loan but its row of the table.
  void Take(const run::LoanOutcome& o);
  void WriteWhy(std::string& out) const;
  void WriteChanges(std::string& out) const;

  const scenario::Scenario& scenario_;
  std::string source_name_;
  RunReportLimits limits_;
  int decimals_;
  bool store_;
  bool final_installment_ = false;
  const explain::RunDiff* changes_ = nullptr;
  std::string previous_, changes_unknown_;

  std::size_t loans_ = 0;
  std::size_t with_facts_ = 0;
  std::size_t due_ = 0;
  std::size_t rows_ = 0;
  std::vector<Total> totals_;
  std::unordered_map<std::uint64_t, std::size_t> total_index_;  // role and code, packed -> totals_
  std::vector<Role> roles_;                                     // of the call being settled
  std::array<std::size_t, kReasons> reason_counts_{};
  std::array<std::vector<ListedLoan>, kReasons> reason_loans_;
  // Every loan's row of the table, as the JSON the page's script reads
  // (WriteTable says its shape), and the employee of the last one.
  std::string loan_data_;
  std::string last_employee_;
  std::size_t traced_ = 0;
  std::vector<Traced> traced_loans_;
};

}  // namespace dorva::report

#endif  // DORVA_REPORT_RUN_REPORT_H_
