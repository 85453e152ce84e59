// The queue guard's turns.
//
// A hold is a few dozen nanoseconds, while moving the guard's line and the
// queue's lines (its buffer, its storage) from one core to another costs
// about a hundred each, one after the other (docs/performance.md).
// Threads that take the queue call by call, as a plain or a fair lock
// hands it over, pay that on every call and go slower together than one
// thread alone. So the queue goes by turns: the thread that has it keeps
// taking the guard, with every line in its cache, while the others wait
// in the order they came; once others wait and its turn has lasted
// kTurnNs, it grants the turn to the first of them with a store. That one
// is already awake: the first in line does not sleep until woken but
// looks every few microseconds, so that no wake-up (a system call and an
// interrupt to another core, about 9 us in a virtual machine) lies on the
// holder's path. The holder goes on posting until the granted waiter is
// looking (head_ready_), so that the queue does not stand idle during the
// handover, and then queues behind the others; the granted waiter wakes
// the one behind it before it says it is looking, while the holder still
// posts. Those further back sleep until woken. A call therefore waits at
// most about one turn for each thread ahead of it, plus a look. When the
// first in line finds that no hold was made for kStallNs (the thread whose
// turn it is stopped posting, or was descheduled), it takes the turn
// itself. What a handover still costs is the new holder's first calls:
// the host's queue memory it writes to is not yet streaming into its
// cache (docs/performance.md). Going faster than one thread would need the
// others to compute while one posts, which a call whose add_row must run
// on its own thread cannot do: it waits with its rows until it has the
// queue.
#include "host/queue_guard.h"

#include <chrono>
#include <cstdint>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace dorva::host {
namespace {

// A turn: long enough that the cost of handing the queue over (the new
// holder's first calls, the lines moved) is small beside the posting done
// in it, short enough that T threads wait about T turns at most.
constexpr std::int64_t kTurnNs = 100'000;
// A pause is 10-40 ns on current x86 cores (25 ns measured here).
// Before queuing: about a hold.
constexpr int kPausesForAHold = 4;
constexpr int kPausesBetweenLooks = 8;
// Looks of the granted waiter before it yields its core to the holder.
constexpr int kLooksBeforeYield = 256;
// A holder that made no hold for this long has stopped posting (or was
// descheduled): the first in line takes the turn.
constexpr std::int64_t kStallNs = 1'000'000;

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
  // makes until the granted waiter is looking grant nothing more. The
  // granted waiter is awake already (the first in line does not sleep):
  // no wake-up on the holder's path.
  turn_began_.store(INT64_MAX / 2, std::memory_order_relaxed);
  granted_.fetch_add(1, std::memory_order_seq_cst);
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
  // Asleep while others are ahead; a sleeper wakes by itself now and then
  // and looks again.
  for (;;) {
    const std::uint32_t seen = seat.wakes.load(std::memory_order_seq_cst);
    if (static_cast<std::int32_t>(granted_.load(std::memory_order_seq_cst) - ticket) >= 0) break;
    SleepUntilWoken(seat.wakes, seen);
  }
  // First in line: it looks at granted_ every few microseconds, in short
  // sleeps of its own that no one needs to end, so that the holder grants
  // the turn with a store (no wake-up on its path); the holds are read at
  // each look (their line is the holder's), and when none was made for
  // kStallNs the first in line takes the turn.
  std::uint32_t holds = holds_.load(std::memory_order_relaxed);
  std::int64_t since = NowNs();
  while (static_cast<std::int32_t>(granted_.load(std::memory_order_seq_cst) - ticket) <= 0) {
    SleepBriefly(seat.wakes, seat.wakes.load(std::memory_order_relaxed));
    const std::uint32_t made = holds_.load(std::memory_order_relaxed);
    const std::int64_t now = NowNs();
    if (made != holds) {
      holds = made;
      since = now;
    } else if (now - since >= kStallNs) {
      std::uint32_t expected = ticket;
      if (granted_.compare_exchange_strong(expected, ticket + 1, std::memory_order_seq_cst)) break;
    }
  }
  // Granted. The next in line is woken now, while the holder still posts,
  // so that it is looking when this turn ends; the wake-up (a few
  // microseconds, an interrupt to another core) costs the holder nothing.
  Seat& next = seats_[(ticket + 1) % kSeats];
  next.wakes.fetch_add(1, std::memory_order_seq_cst);
  WakeAll(next.wakes);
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
