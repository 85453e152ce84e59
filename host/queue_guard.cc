// The queue guard's wait.
//
// A row's hold is a few dozen nanoseconds, while moving the guard's line
// and the queue's lines (its buffer, its storage) from one core to
// another costs a few hundred (docs/performance.md). Threads that take the
// queue in turn row by row, as a fair lock hands it over, pay that on
// every row and go slower together than one thread alone. So a thread
// that finds the guard held looks once more after about a hold's time (a
// row being added by another thread, when rows are few) and then sleeps:
// the thread that is adding rows takes the guard again for its next one
// with every line still in its cache. After a stretch of kStretchRows
// rows with sleepers it wakes one of them, which takes the guard in a gap
// between two rows. A sleeper also wakes by itself after a while, and
// takes the guard if no row was added meanwhile, so that it does not wait
// for a thread that has stopped posting (or was descheduled).
#include "host/queue_guard.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace dorva::host {
namespace {

// A pause is 10-40 ns on current x86 cores (25 ns measured here).
// Before sleeping: about a hold.
constexpr int kPausesForAHold = 4;
// Once woken: looks, a few pauses apart, for a gap between two rows of the
// thread that is adding them (the guard is free most of the time even
// then), before sleeping again.
constexpr int kWokenLooks = 64;
constexpr int kPausesBetweenLooks = 8;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

void QueueGuard::LockContended() {
  // With others asleep already, a thread is adding rows: join them at once
  // rather than take the guard in one of its gaps.
  if (sleepers_.load(std::memory_order_relaxed) == 0) {
    for (int i = 0; i < kPausesForAHold; ++i) Pause();
    if (TryTake()) return;
  }
  for (;;) {
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    std::uint32_t seen = wakes_.load(std::memory_order_acquire);
    if (TryTake()) {
      sleepers_.fetch_sub(1, std::memory_order_relaxed);
      return;
    }
    std::uint32_t rows = rows_with_sleepers_.load(std::memory_order_relaxed);
    // Woken by itself while rows are still being added: back to sleep, the
    // thread adding them wakes a sleeper at the end of its stretch.
    while (!SleepUntilWoken(seen)) {
      const std::uint32_t now = rows_with_sleepers_.load(std::memory_order_relaxed);
      if (now == rows) break;
      rows = now;
      seen = wakes_.load(std::memory_order_acquire);
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    for (int look = 0; look < kWokenLooks; ++look) {
      if (TryTake()) return;
      for (int i = 0; i < kPausesBetweenLooks; ++i) Pause();
    }
  }
}

}  // namespace dorva::host
