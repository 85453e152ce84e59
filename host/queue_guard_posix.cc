#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host/queue_guard.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace dorva::host {
namespace {

// About a microsecond of spinning: several holds of the queue, far less
// than a sleep and a wake-up.
constexpr int kSpins = 128;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

long Futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op | FUTEX_PRIVATE_FLAG, value, nullptr,
                   nullptr, 0);
}

}  // namespace

void QueueGuard::LockContended() {
  for (int i = 0; i < kSpins; ++i) {
    Pause();
    std::uint32_t free = kFree;
    if (state_.load(std::memory_order_relaxed) == kFree &&
        state_.compare_exchange_weak(free, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
      return;
    }
  }
  // Sleep until woken, marking that a sleeper waits; taken as kHeldWithSleepers,
  // since others may still sleep.
  while (state_.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree) {
    Futex(&state_, FUTEX_WAIT, kHeldWithSleepers);
  }
}

void QueueGuard::WakeOne() { Futex(&state_, FUTEX_WAKE, 1); }

}  // namespace dorva::host
