// run_results.h: what a payroll run hands back for each loan it settles:
// the rows the module posted, the trace lines it wrote, what it wrote back
// into the loan record and the facts of the call. The run fills one
// LoanOutcome per call and hands it, in scenario order and on the thread
// that runs the loop, to every RunObserver (the results CSV, the trace
// file, a store, a report, the next period), one by one or a batch at a
// time; the outcome and what it points to are valid during that call only.
#ifndef DORVA_RUN_RUN_RESULTS_H_
#define DORVA_RUN_RUN_RESULTS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dorva/dorva.h"
#include "scenario/scenario.h"

namespace dorva::run {

// One row of GLO:TAB_N: TAB:Cpto up to its first NUL (at most 4
// characters) and TAB:Valor.
struct PostedRow {
  std::array<char, DORVA_TAB_CPTO_WIDTH> code{};
  std::uint8_t length = 0;
  double amount = 0;

  std::string_view concept_code() const { return {code.data(), length}; }
};

// A field of the loan record that the call changed, with its value before
// and after as the scenario file shows it ("2026-05-20", null as "", "30").
struct WriteBack {
  std::string_view field;  // "F_Ult_Int" or "Per_I"
  std::string before;
  std::string after;
};

// The host's final-installment rule on one call (run/final_installment.h),
// when it lowered the installment: the payroll's (MSP:Cuota, as the loan
// record still holds it) and the one the call that counts was made with.
struct FinalInstallment {
  double given = 0;
  double used = 0;
};

struct LoanOutcome {
  std::size_t loan = 0;                        // index of the loan in the scenario
  const scenario::LoanImage* after = nullptr;  // the loan's records as the call left them
  std::span<const PostedRow> rows;             // in the order posted
  std::string_view trace;                      // the call's trace lines, each ended by a line feed
  std::span<const WriteBack> write_backs;
  bool has_facts = false;  // whether the library reported the call's facts
  dorva_call_facts facts{};
  // Set when the final-installment rule lowered this call's installment;
  // the rows, write-backs, trace and facts are those of the call made with
  // the lower one.
  std::optional<FinalInstallment> final_installment;
  // Whether its loan was chosen to be explained (RunSettings::explain),
  // and then the trace lines of the call made again with its trace turned
  // on, for this run only (each ended by a line feed). `trace` stays the
  // lines the data's own switches wrote; the rows, write-backs and facts
  // are the same either way.
  bool explained = false;
  std::string_view explanation;
  // The rows as lines of the results CSV, when the run made them on the
  // thread that settled the loan (with several jobs); else not made.
  bool csv_lines_made = false;
  std::string_view csv_lines;
};

// What an observer makes of a batch of outcomes on the thread that settled
// it (RunSettings::page_data), of a type of the observer's own. Each of the
// run's batches keeps the one made for it and hands it to the maker again,
// to be filled anew, with the next loans it settles.
class BatchPiece {
 public:
  virtual ~BatchPiece() = default;
};

// The outcomes of a batch of consecutive loans, in order, with the texts
// the run made for all of them at once.
struct OutcomeBatch {
  std::span<const LoanOutcome> outcomes;
  // When every outcome's csv_lines were made: all of them, one text.
  bool csv_lines_made = false;
  std::string_view csv_lines;
  // The trace lines of every outcome, one text.
  std::string_view trace;
  // When made: every outcome's loan as the call left it, as the loans-out
  // file shows it (scenario::AppendLoan with the loan's index), one text.
  bool loans_text_made = false;
  std::string_view loans_text;
  // When made: what RunSettings::page_data made of the outcomes; the
  // observer may take what it holds.
  BatchPiece* page_piece = nullptr;
};

// Receives the outcome of every call, in scenario order.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void Settled(const LoanOutcome& outcome) = 0;
  // The outcomes of consecutive loans, in order; by default each handed to
  // Settled. An observer that does better with them together (one write
  // for all) takes them here.
  virtual void SettledBatch(const OutcomeBatch& batch) {
    for (const LoanOutcome& outcome : batch.outcomes) Settled(outcome);
  }
  // False stops the run: an output can no longer be written.
  virtual bool ok() const { return true; }
};

// Hands each outcome to several observers, in the order they were added.
class RunObservers : public RunObserver {
 public:
  void Add(RunObserver& observer) { observers_.push_back(&observer); }
  void Settled(const LoanOutcome& outcome) override {
    for (RunObserver* o : observers_) o->Settled(outcome);
  }
  void SettledBatch(const OutcomeBatch& batch) override {
    for (RunObserver* o : observers_) o->SettledBatch(batch);
  }
  bool ok() const override {
    for (const RunObserver* o : observers_) {
      if (!o->ok()) return false;
    }
    return true;
  }

 private:
  std::vector<RunObserver*> observers_;
};

}  // namespace dorva::run

#endif  // DORVA_RUN_RUN_RESULTS_H_
