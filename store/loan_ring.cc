/*
 * Passes batches of loans from reader threads to the run in batch order, with a fixed number of
 * slots. Filled marks a slot ready or failed, Next takes it, and Release frees it for the batch
 * one ring's length later. The mutex guards the slots' states and turns; the loans are read and
 * written unlocked by whichever side the state gives the slot to.
 */
#include "store/loan_ring.h"

#include <algorithm>

namespace dorva::store {

// The batch count rounds up: 10 loans in batches of 4 make 3.
LoanRing::LoanRing(std::size_t loans, std::size_t batch_loans, std::size_t slots)
    : loans_(loans),
      batch_loans_(std::max<std::size_t>(batch_loans, 1)),
      batches_((loans + batch_loans_ - 1) / batch_loans_),
      ring_(std::max<std::size_t>(slots, 1)) {
  for (std::size_t i = 0; i < ring_.size(); ++i) ring_[i].turn = i;
}

std::size_t LoanRing::size(std::size_t b) const {
  // `b` must be below batches(), or the unsigned subtraction wraps. For 10 loans in batches of 4,
  // batch 2 holds min(10, 12) - 8 = 2.
  return std::min(loans_, first(b) + batch_loans_) - first(b);
}

scenario::LoanImage* LoanRing::Fill(std::size_t b) {
  Slot& slot = ring_[b % ring_.size()];
  {
    std::unique_lock lock(m_);
    // With 3 slots, batch 5 waits here until batch 2 leaves slot 2.
    changed_.wait(lock, [&] { return stop_ || (slot.state == State::kFree && slot.turn == b); });
    if (stop_) return nullptr;
  }
  // The slot is the reader's until Filled.
  slot.loans.resize(size(b));
  return slot.loans.data();
}

void LoanRing::CheckDigest(LoanCheck check) {
  check_ = true;
  check_with_ = std::move(check);
}

void LoanRing::Filled(std::size_t b, const Failure* failure) {
  Slot& slot = ring_[b % ring_.size()];
  if (check_ && failure == nullptr) {
    slot.digests.resize(slot.loans.size());
    for (std::size_t k = 0; k < slot.loans.size(); ++k)
      slot.digests[k] = LoanDigest(first(b) + k, slot.loans[k]);
  }
  {
    // Setting the state under the lock makes the loans and digests written before it visible to
    // Next. The digests are made outside it, so readers do not hold each other up.
    const std::lock_guard lock(m_);
    if (failure != nullptr) slot.failure = *failure;
    slot.state = failure != nullptr ? State::kFailed : State::kReady;
  }
  changed_.notify_all();
}

run::LoanSource::Take LoanRing::Next(run::LoanBatch& batch, Failure& failure) {
  if (next_ == batches_) {
    if (check_) {
      check_ = false;
      if (check_with_.period.Finish() != check_with_.expected) {
        failure = check_with_.mismatch;
        return run::LoanSource::Take::kFailed;
      }
    }
    return run::LoanSource::Take::kEnd;
  }
  const std::size_t b = next_;
  Slot& slot = ring_[b % ring_.size()];
  std::unique_lock lock(m_);
  changed_.wait(lock, [&] { return slot.turn == b && slot.state != State::kFree; });
  if (slot.state == State::kFailed) {
    // `next_` stays on this batch, so another call reports the same failure.
    failure = slot.failure;
    return run::LoanSource::Take::kFailed;
  }
  ++next_;
  lock.unlock();
  // The slot is the run's until Release: its digests are read unlocked.
  if (check_) check_with_.period.Loans(slot.digests);
  batch.first = first(b);
  batch.loans = std::span(slot.loans);
  return run::LoanSource::Take::kBatch;
}

void LoanRing::Release(const run::LoanBatch& batch) {
  const std::size_t b = batch.first / batch_loans_;
  {
    const std::lock_guard lock(m_);
    Slot& slot = ring_[b % ring_.size()];
    slot.state = State::kFree;
    slot.turn = b + ring_.size();
  }
  changed_.notify_all();
}

void LoanRing::Stop() {
  {
    const std::lock_guard lock(m_);
    stop_ = true;
  }
  changed_.notify_all();
}

}  // namespace dorva::store
