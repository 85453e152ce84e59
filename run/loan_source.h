// loan_source.h: where a payroll run takes its loans from, a batch at a
// time in scenario order, so that a period need never be held whole. Next
// and Release are called by RunPayroll on the thread that called it, one
// at a time; OtherBalance on the threads that settle, several at once.
#ifndef DORVA_RUN_LOAN_SOURCE_H_
#define DORVA_RUN_LOAN_SOURCE_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "scenario/scenario.h"

namespace dorva::run {

// Loans of the scenario handed together: loans[k] is the loan at index
// first + k in scenario order. The run settles them in place: once it has
// handed a loan's outcome on, the loan is as the module left it (its
// outcome's `after` points to it).
struct LoanBatch {
  std::size_t first = 0;
  std::span<scenario::LoanImage> loans;
};

class LoanSource {
 public:
  enum class Take { kBatch, kEnd, kFailed };

  virtual ~LoanSource() = default;

  // How many loans the source hands in all (shown as the run's progress).
  virtual std::size_t size() const = 0;

  // The next batch, which follows the last one taken without a gap and is
  // not empty; kEnd once every loan has been handed; kFailed, with `error`
  // saying why, when the loans cannot be had (the run then ends, failed).
  // The run may take several batches before it releases the first, at
  // most about twice as many as it has settling threads.
  virtual Take Next(LoanBatch& batch, std::string& error) = 0;

  // The run is done with `batch`: every outcome of it has been handed to
  // the observers (or the run is stopping), and it no longer touches its
  // loans, which the source may reuse. Batches are released in the order
  // they were taken, each once, all before RunPayroll returns.
  virtual void Release(const LoanBatch& batch) = 0;

  // What O_SLDMSP answers for a loan other than the one being settled:
  // the balance (as the period starts: a call changes no balance) of the
  // first loan in scenario order whose capital concept, its first 4
  // characters, and loan number are `concept_code` and `loan`, trailing
  // spaces ignored on both sides; 0 when there is none.
  // Called from any settling thread, several at once, between the first
  // Next and the return of RunPayroll; most runs never call it.
  virtual double OtherBalance(std::string_view concept_code, std::string_view loan) = 0;
};

}  // namespace dorva::run

#endif  // DORVA_RUN_LOAN_SOURCE_H_
