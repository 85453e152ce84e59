// loan_ring.h: the batches of a period's loans between the threads that
// read them from a store and the run that takes them (run::LoanSource): a
// ring of slots, batch b in slot b % size, filled in any order by the
// readers and taken and released in order by the run, so that the loans in
// memory are at most the ring's whatever the period's size. Fill and
// Filled on reader threads; Next and Release on the run's thread.
#ifndef DORVA_STORE_LOAN_RING_H_
#define DORVA_STORE_LOAN_RING_H_

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "run/loan_source.h"
#include "scenario/scenario.h"
#include "store/seal.h"
#include "store/store.h"

namespace dorva::store {

// The digest a period's loans are checked against as they pass: the
// period's setting already in `period`, the digest stored, the failure a
// mismatch is.
struct LoanCheck {
  PeriodDigest period;
  Digest expected{};
  Failure mismatch;
};

class LoanRing {
 public:
  // `loans` in batches of `batch_loans` (> 0), in `slots` slots (more than
  // the run may hold at once, or the run would wait for itself).
  LoanRing(std::size_t loans, std::size_t batch_loans, std::size_t slots);

  std::size_t loans() const { return loans_; }
  std::size_t batches() const { return batches_; }
  // The positions of batch b: [first(b), first(b) + size(b)).
  std::size_t first(std::size_t b) const { return b * batch_loans_; }
  std::size_t size(std::size_t b) const;

  // Checks the period's digest as the batches pass (called before the
  // readers start): each loan's digest is made on the reader thread that
  // fills it (Filled), and Next adds them in order to `period` (its
  // setting given) and, once every batch is taken, refuses loans that do
  // not give `expected` with `mismatch` instead of the end.
  void CheckDigest(LoanCheck check);

  // Waits until batch b may be filled and returns its loans, size(b) of
  // them, blank or as a batch before left them; nullptr once stopped.
  scenario::LoanImage* Fill(std::size_t b);
  // Batch b is read (`failure` null) or could not be (the run fails when
  // it comes to take it).
  void Filled(std::size_t b, const Failure* failure);

  // The next batch in order, once filled; kFailed with `failure`.
  run::LoanSource::Take Next(run::LoanBatch& batch, Failure& failure);
  void Release(const run::LoanBatch& batch);
  // Wakes and stops every reader waiting in Fill.
  void Stop();

 private:
  enum class State { kFree, kReady, kFailed };
  struct Slot {
    std::vector<scenario::LoanImage> loans;
    std::vector<Digest> digests;  // of the loans, when checked
    State state = State::kFree;
    std::size_t turn = 0;  // the batch whose turn it is to go into the slot
    Failure failure;
  };

  std::size_t loans_, batch_loans_, batches_;
  std::vector<Slot> ring_;
  std::mutex m_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::size_t next_ = 0;  // the next batch Next hands
  bool check_ = false;
  LoanCheck check_with_;
};

}  // namespace dorva::store

#endif  // DORVA_STORE_LOAN_RING_H_
