// The queue guard's sleep on Windows: a slim reader/writer lock and a
// condition variable (Windows Vista and later) stand in for the futex. A
// sleeper marks the guard under the lock and sleeps on the condition; the
// holder that frees a marked guard wakes the sleepers under the same lock,
// so that no wake-up falls between a sleeper's look and its sleep.
#include <immintrin.h>
#include <windows.h>

#include "host/queue_guard.h"

namespace dorva::host {
namespace {

// About a microsecond of spinning: several holds of the queue, far less
// than a sleep and a wake-up.
constexpr int kSpins = 128;

SRWLOCK sleep_lock = SRWLOCK_INIT;
CONDITION_VARIABLE woken = CONDITION_VARIABLE_INIT;

}  // namespace

void QueueGuard::LockContended() {
  for (int i = 0; i < kSpins; ++i) {
    _mm_pause();
    std::uint32_t free = kFree;
    if (state_.load(std::memory_order_relaxed) == kFree &&
        state_.compare_exchange_weak(free, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
      return;
    }
  }
  ::AcquireSRWLockExclusive(&sleep_lock);
  while (state_.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree) {
    ::SleepConditionVariableSRW(&woken, &sleep_lock, INFINITE, 0);
  }
  ::ReleaseSRWLockExclusive(&sleep_lock);
}

// Every sleeper wakes and looks again: the condition is shared by every
// guard of the process.
void QueueGuard::WakeOne() {
  ::AcquireSRWLockExclusive(&sleep_lock);
  ::WakeAllConditionVariable(&woken);
  ::ReleaseSRWLockExclusive(&sleep_lock);
}

}  // namespace dorva::host
