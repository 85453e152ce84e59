// queue_guard.h: the guard of the one results queue of the process, taken
// by the module once a call, around the call's rows (a hold of a few dozen
// nanoseconds), from any thread; a BasicLockable (std::lock_guard).
// Threads that post at once take the queue in turns of a bounded time
// rather than call by call, and in the order they came, so that together
// they go about as fast as one thread, never faster (why and how:
// queue_guard.cc); the sleep and the wake-up are the platform's
// (queue_guard_posix.cc, queue_guard_windows.cc).
#ifndef DORVA_HOST_QUEUE_GUARD_H_
#define DORVA_HOST_QUEUE_GUARD_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace dorva::host {

class alignas(128) QueueGuard {
 public:
  QueueGuard() = default;
  QueueGuard(const QueueGuard&) = delete;
  QueueGuard& operator=(const QueueGuard&) = delete;

  void lock() {
    // The thread whose turn it is, or any thread while none waits, takes
    // the guard at once; the others queue.
    const std::uintptr_t me = ThisThread();
    if (head_ready_.load(std::memory_order_relaxed) == 0 &&
        (owner_.load(std::memory_order_relaxed) == me || Waiting() == 0) && TryTake()) {
      if (owner_.load(std::memory_order_relaxed) != me) BeginTurn(me);
      return;
    }
    LockContended(me);
  }
  void unlock() {
    // Still under the guard: the end of the holder's turn, when others wait
    // and the turn has lasted its time.
    const std::uint32_t holds = holds_.load(std::memory_order_relaxed) + 1;
    holds_.store(holds, std::memory_order_relaxed);
    // The clock is read every few dozen holds only: a read costs about a
    // tenth of a call.
    const bool pass = holds % kHoldsPerClockRead == 0 && Waiting() != 0 && TurnIsOver();
    held_.store(kFree, std::memory_order_release);
    if (pass) PassTheTurn();
  }

 private:
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  static constexpr std::uint32_t kHoldsPerClockRead = 32;
  // Waiters sleep on the word of their ticket's seat, so that a wake-up
  // reaches the waiter meant (and those 64 tickets behind it) only.
  static constexpr std::uint32_t kSeats = 64;
  struct alignas(64) Seat {
    std::atomic<std::uint32_t> wakes{0};
  };

  static std::uintptr_t ThisThread();
  std::uint32_t Waiting() const {
    return next_ticket_.load(std::memory_order_relaxed) - granted_.load(std::memory_order_relaxed);
  }
  bool TryTake() {
    std::uint32_t free = kFree;
    return held_.load(std::memory_order_relaxed) == kFree &&
           held_.compare_exchange_strong(free, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void BeginTurn(std::uintptr_t me);
  bool TurnIsOver() const;
  void PassTheTurn();
  void LockContended(std::uintptr_t me);
  // Sleeps until a wake-up on `word` after `seen` was read from it (true),
  // or a short while at most (false); wakes every sleeper on `word`: the
  // platform's part.
  static bool SleepUntilWoken(std::atomic<std::uint32_t>& word, std::uint32_t seen);
  // Sleeps a few microseconds, or until a wake-up on `word` after `seen`.
  static void SleepBriefly(std::atomic<std::uint32_t>& word, std::uint32_t seen);
  static void WakeAll(std::atomic<std::uint32_t>& word);

  // The holder's line: the word, the holds so far (the first in line
  // reads them now and then to tell whether the holder still posts), whose
  // turn it is and since when.
  std::atomic<std::uint32_t> held_{kFree};
  std::atomic<std::uint32_t> holds_{0};
  std::atomic<std::uintptr_t> owner_{0};
  std::atomic<std::int64_t> turn_began_{0};
  // The waiters' line, written when a thread queues or a turn passes (the
  // holder and the first in line only read it meanwhile): tickets given
  // out, tickets granted (ticket t is first in line while granted_ == t
  // and may take the guard once granted_ > t), whether the granted waiter
  // is looking; then the seats.
  alignas(64) std::atomic<std::uint32_t> next_ticket_{0};
  std::atomic<std::uint32_t> granted_{0};
  std::atomic<std::uint32_t> head_ready_{0};
  Seat seats_[kSeats];
};

}  // namespace dorva::host

#endif  // DORVA_HOST_QUEUE_GUARD_H_
