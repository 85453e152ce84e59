// queue_guard.h: the guard of the one results queue of the process, taken
// by the module around each row it adds (a hold of a few dozen
// nanoseconds), from any thread; a BasicLockable (std::lock_guard).
// Threads that post at once take the queue in stretches of many rows
// rather than row by row (why: queue_guard.cc); the sleep and the wake-up
// are the platform's (queue_guard_posix.cc, queue_guard_windows.cc).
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
    std::uint32_t free = kFree;
    if (!held_.compare_exchange_strong(free, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
      LockContended();
    }
  }
  void unlock() {
    // Still under the guard: whether this row ends a stretch while others
    // sleep, so that one of them takes the next.
    bool wake = false;
    if (sleepers_.load(std::memory_order_relaxed) != 0) {
      const std::uint32_t rows = rows_with_sleepers_.load(std::memory_order_relaxed) + 1;
      rows_with_sleepers_.store(rows, std::memory_order_relaxed);
      wake = rows % kStretchRows == 0;
    }
    held_.store(kFree, std::memory_order_release);
    if (wake) WakeOne();
  }

 private:
  // Rows a thread adds while others sleep before it wakes one of them.
  static constexpr std::uint32_t kStretchRows = 1024;
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;

  // For waiters: a look first, so that a held guard's line stays with its
  // holder.
  bool TryTake() {
    std::uint32_t free = kFree;
    return held_.load(std::memory_order_relaxed) == kFree &&
           held_.compare_exchange_strong(free, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void LockContended();
  // Sleeps until WakeOne after `seen` was read from wakes_ (true), or a
  // short while at most (false): the platform's part.
  bool SleepUntilWoken(std::uint32_t seen);
  void WakeOne();

  // The line the holder touches on every row: the word, and the rows
  // added while others slept (written under the guard only; a sleeper
  // that wakes by itself reads it to tell whether rows are still coming).
  std::atomic<std::uint32_t> held_{kFree};
  std::atomic<std::uint32_t> rows_with_sleepers_{0};
  // A line of its own, written only when a thread goes to sleep or wakes
  // one: the holder reads it on every row without moving it.
  alignas(64) std::atomic<std::uint32_t> sleepers_{0};
  std::atomic<std::uint32_t> wakes_{0};
};

}  // namespace dorva::host

#endif  // DORVA_HOST_QUEUE_GUARD_H_
