// The queue guard's sleep on Windows: a slim reader/writer lock and a
// condition variable (Windows Vista and later) stand in for the futex. A
// sleeper looks at the count of wake-ups under the lock and sleeps on the
// condition; WakeOne counts and wakes under the same lock, so that no
// wake-up falls between a sleeper's look and its sleep.
#include <windows.h>

#include "host/queue_guard.h"

namespace dorva::host {
namespace {

// The longest sleep, in milliseconds: a thread that has stopped posting
// wakes no one.
constexpr DWORD kLongestSleepMs = 1;
// A sleep of the first in line between two looks: the condition's
// shortest timed sleep is a millisecond or more, so it yields instead.
constexpr int kYieldsBetweenLooks = 32;

SRWLOCK sleep_lock = SRWLOCK_INIT;
CONDITION_VARIABLE woken = CONDITION_VARIABLE_INIT;

}  // namespace

bool QueueGuard::SleepUntilWoken(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
  bool woken_up = true;
  ::AcquireSRWLockExclusive(&sleep_lock);
  if (word.load(std::memory_order_relaxed) == seen) {
    woken_up = ::SleepConditionVariableSRW(&woken, &sleep_lock, kLongestSleepMs, 0) ||
               ::GetLastError() != ERROR_TIMEOUT;
  }
  ::ReleaseSRWLockExclusive(&sleep_lock);
  return woken_up;
}

// The first in line yields its core a number of times between two looks
// (a few microseconds to some tens), or less once woken.
void QueueGuard::SleepBriefly(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
  for (int i = 0; i < kYieldsBetweenLooks && word.load(std::memory_order_relaxed) == seen; ++i)
    ::SwitchToThread();
}

// Every sleeper wakes and looks again (the condition is shared by every
// guard of the process); the count of wake-ups was raised before, so a
// sleeper that looked at it before then does not sleep.
void QueueGuard::WakeAll(std::atomic<std::uint32_t>& /*word*/) {
  ::AcquireSRWLockExclusive(&sleep_lock);
  ::WakeAllConditionVariable(&woken);
  ::ReleaseSRWLockExclusive(&sleep_lock);
}

}  // namespace dorva::host
