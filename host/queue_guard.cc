// The queue guard's turns.
//
// A hold is a few dozen nanoseconds, while moving the guard's line and the
// queue's lines (its buffer, its storage) from one core to another costs
// about a hundred each, one after the other (docs/performance.md).
// Threads that take the queue call by call, as a plain or a fair lock
// hands it over, pay that on every call and go slower together than one
// thread alone. So the queue goes by turns: the thread that has it keeps
// taking the guard, with every line in its cache, while the others sleep
// in the order they came; once others wait and its turn has lasted
// kTurnNs, it grants the turn to the first of them and wakes the sleepers.
// It goes on posting until that one is awake and looking (head_ready_), so
// that the queue does not stand idle while a thread wakes, and then queues
// behind the others. A call therefore waits
// at most about one turn for each thread ahead of it, plus the wake-ups.
// A sleeper also wakes by itself after a while: when the first in line
// finds that no hold was made meanwhile (the thread whose turn it is
// stopped posting, or was descheduled), it takes the turn itself. Going
// faster than one thread would need the others to compute while one
// posts, which a call whose add_row must run on its own thread cannot
// do: it waits with its rows until it has the queue.
#include "host/queue_guard.h"

#include <chrono>
#include <cstdint>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace dorva::host {
namespace {

// A turn: long enough that the cost of handing the queue over (a wake-up,
// the lines moved) is small beside the posting done in it, short enough
// that T threads wait about T turns at most.
constexpr std::int64_t kTurnNs = 100'000;
// A pause is 10-40 ns on current x86 cores (25 ns measured here).
// Before queuing: about a hold.
constexpr int kPausesForAHold = 4;
constexpr int kPausesBetweenLooks = 8;
// Looks of the granted waiter before it yields its core to the holder.
constexpr int kLooksBeforeYield = 256;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One byte per thread: its address names the thread.
thread_local char thread_token;

}  // namespace

std::uintptr_t QueueGuard::ThisThread() { return reinterpret_cast<std::uintptr_t>(&thread_token); }

void QueueGuard::BeginTurn(std::uintptr_t me) {
  owner_.store(me, std::memory_order_relaxed);
  turn_began_.store(NowNs(), std::memory_order_relaxed);
}

bool QueueGuard::TurnIsOver() const {
  return NowNs() - turn_began_.load(std::memory_order_relaxed) >= kTurnNs;
}

void QueueGuard::PassTheTurn() {
  // Once per turn: the turn's start moves on, so that the holds the holder
  // makes until the granted waiter is looking grant nothing more.
  turn_began_.store(INT64_MAX / 2, std::memory_order_relaxed);
  const std::uint32_t ticket = granted_.fetch_add(1, std::memory_order_seq_cst);
  Seat& seat = seats_[ticket % kSeats];
  seat.wakes.fetch_add(1, std::memory_order_seq_cst);
  WakeAll(seat.wakes);
}

void QueueGuard::LockContended(std::uintptr_t me) {
  // With nobody in line, the holder is likely adding a row: look once more
  // after about a hold before queuing.
  if (Waiting() == 0 && head_ready_.load(std::memory_order_relaxed) == 0) {
    for (int i = 0; i < kPausesForAHold; ++i) Pause();
    if (Waiting() == 0 && TryTake()) {
      BeginTurn(me);
      return;
    }
  }
  const std::uint32_t ticket = next_ticket_.fetch_add(1, std::memory_order_seq_cst);
  Seat& seat = seats_[ticket % kSeats];
  // Asleep until granted; the first in line takes the turn itself when no
  // hold is made during a whole sleep.
  for (;;) {
    const std::uint32_t seen = seat.wakes.load(std::memory_order_seq_cst);
    const std::uint32_t granted = granted_.load(std::memory_order_seq_cst);
    if (static_cast<std::int32_t>(granted - ticket) > 0) break;
    const std::uint32_t holds = holds_.load(std::memory_order_relaxed);
    if (!SleepUntilWoken(seat.wakes, seen) && granted == ticket &&
        holds_.load(std::memory_order_relaxed) == holds) {
      std::uint32_t expected = ticket;
      if (granted_.compare_exchange_strong(expected, ticket + 1, std::memory_order_seq_cst)) break;
    }
  }
  // Granted: awake and looking, so the holder stops at its next release.
  head_ready_.store(1, std::memory_order_seq_cst);
  for (int look = 0;; ++look) {
    if (TryTake()) break;
    for (int i = 0; i < kPausesBetweenLooks; ++i) Pause();
    if (look % kLooksBeforeYield == kLooksBeforeYield - 1) std::this_thread::yield();
  }
  head_ready_.store(0, std::memory_order_relaxed);
  BeginTurn(me);
}

}  // namespace dorva::host
