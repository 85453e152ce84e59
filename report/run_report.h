// run_report.h: RunReport, the HTML report of a payroll run: one
// self-contained page (style, script and chart inline, nothing fetched)
// with the run at a glance, the loans worth a second look, every loan in a
// table and, for the loans traced, the trace laid out as labelled steps.
// An observer of the run: fed each call's outcome in scenario order on the
// run's thread (what it makes of each batch made on the threads that
// settled it), writing the page as it goes or holding it till the end.
#ifndef DORVA_REPORT_RUN_REPORT_H_
#define DORVA_REPORT_RUN_REPORT_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

  // Writes the page as the run goes instead of holding it: `hand` takes
  // the page's text in order, a few bytes copied then a text taken (its
  // start now, the table's rows of each batch as it is settled, the rest in
  // End), leaving the text taken empty to be filled again. Called before
  // any outcome.
  void Stream(std::function<void(std::string_view, std::string&)> hand);

  void Settled(const run::LoanOutcome& outcome) override;
  // Takes the batch's piece, when made (MakePiece), else makes it here.
  void SettledBatch(const run::OutcomeBatch& batch) override;
  // Makes into `piece` (null, or one this report made before) what the
  // page holds of the consecutive loans `outcomes`: their rows of the
  // table, counts, totals, reasons and traced loans laid out. Called on
  // the threads that settle the loans (run::RunSettings::page_data),
  // several at once, each with a piece of its own.
  void MakePiece(std::span<const run::LoanOutcome> outcomes, std::unique_ptr<run::BatchPiece>& piece) const;
  // Whether the run had the final-installment rule on (run/final_installment.h);
  // the page says which.
  void SetFinalInstallment(bool on) { final_installment_ = on; }

  // For a store run: what changed against the settled period before (its
  // first day `previous`; "" when there is none), or why it is not known
  // (`unknown`, not empty). Set before Page() or End().
  void SetChanges(const explain::RunDiff* diff, std::string previous, std::string unknown = {}) {
    changes_ = diff;
    previous_ = std::move(previous);
    changes_unknown_ = std::move(unknown);
  }

  // Streamed: writes the rest of the page, once every loan is settled.
  void End();
  // Not streamed: the page, once every loan is settled.
  std::string Page() const;

 private:
  struct Total {
    Role role;
    std::string code;
    std::size_t rows = 0;
    MoneyTotal amount;
  };
  // A loan whose trace the page lays out: the `at`th outcome of its batch,
  // and its part of the page (made once it is sure to be shown).
  struct Traced {
    std::size_t at;
    bool explained;  // its trace turned on for this run only, on request
    std::string html;
  };
  // The counts, totals, reasons and traced loans of some consecutive
  // loans: of a batch, or of the run so far.
  struct Tally {
    std::size_t loans = 0;
    std::size_t with_facts = 0;
    std::size_t due = 0;
    std::size_t rows = 0;
    std::vector<Total> totals;
    std::unordered_map<std::uint64_t, std::size_t> total_index;  // role and code, packed -> totals
    struct Last {
      bool set = false;
      std::uint64_t key = 0;
      std::size_t at = 0;
    };
    std::array<Last, kRoles> last_of{};  // the key looked up last for each role
    std::array<std::size_t, kReasons> reason_counts{};
    // The loans listed under each reason, as rows of its table
    // (AppendListedLoan), and the end of each row.
    std::array<std::string, kReasons> reason_rows;
    std::array<std::vector<std::size_t>, kReasons> reason_row_ends;
    std::size_t traced = 0;  // calls with trace lines, of those not explained
    std::vector<Traced> traced_loans;

    Total& Of(Role role, std::string_view code);
  };
  struct Piece;

  // Adds the loan of `o`, the `at`th of its batch, its rows' amounts
  // written as `texts` (host::FormatReal), to `piece`, its rows' roles left
  // in `roles`; returns its reasons (a bit for each Reason).
  unsigned Take(const run::LoanOutcome& o, std::size_t at, std::span<const std::string_view> texts,
                Piece& piece, std::vector<Role>& roles) const;
  // Takes in the piece of the loans `outcomes`, the next of the run, and
  // hands on its rows (`trace_handed`: the bytes of their trace lines;
  // `one`: a loan handed on alone, its rows gathered with the next ones').
  void Merge(Piece& piece, std::span<const run::LoanOutcome> outcomes, std::size_t trace_handed,
             bool one = false);
  // A traced loan's part of the section Why.
  std::string TracedHtml(const run::LoanOutcome& o) const;
  void Hand(std::string_view before, std::string& text);
  void WriteStart(std::string& out) const;
  void WriteRest(std::string& out) const;
  void WriteGlance(std::string& out) const;
  void WriteRoleChart(std::string& out, const std::vector<const Total*>& order) const;
  void WriteReasons(std::string& out) const;
  void WriteTable(std::string& out) const;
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

  Tally run_;
  // Set once the run's lists are full, so that the threads making the
  // pieces of later loans leave the details out (a piece made before
  // counts its loans all the same).
  std::array<std::atomic<bool>, kReasons> reasons_full_{};
  std::atomic<bool> traced_full_{false};
  std::size_t traced_shown_ = 0;  // of run_.traced_loans, those not explained
  // Where the page goes when streamed; else every loan's row of the
  // table, as the JSON the page's script reads (WriteTable says its
  // shape), held for Page().
  std::function<void(std::string_view, std::string&)> hand_;
  std::string loan_data_;
  std::string last_employee_, last_loan_;       // of the last row written
  std::string row_start_;                       // of a piece's first row, made by Merge
  std::string pending_;                         // rows of loans handed on one by one, not yet handed on
  std::unique_ptr<run::BatchPiece> own_piece_;  // made here, when the run made none
};

}  // namespace dorva::report

#endif  // DORVA_REPORT_RUN_REPORT_H_
