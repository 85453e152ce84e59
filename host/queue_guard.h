// queue_guard.h: the guard of the one results queue of the process, taken
// by the module around each row it fills and adds (a hold of a few dozen
// nanoseconds). A thread that finds it held spins briefly before it sleeps,
// so that hosts calling from several threads at once do not pay a sleep
// and a wake-up for each row. One interface, one implementation per
// platform (queue_guard_posix.cc, queue_guard_windows.cc); usable from any thread, as a
// BasicLockable (std::lock_guard).
#ifndef DORVA_HOST_QUEUE_GUARD_H_
#define DORVA_HOST_QUEUE_GUARD_H_

#include <atomic>
#include <cstdint>

namespace dorva::host {

class QueueGuard {
 public:
  QueueGuard() = default;
  QueueGuard(const QueueGuard&) = delete;
  QueueGuard& operator=(const QueueGuard&) = delete;

  void lock() {
    std::uint32_t free = kFree;
    if (!state_.compare_exchange_strong(free, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
      LockContended();
    }
  }
  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) WakeOne();
  }

 private:
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  static constexpr std::uint32_t kHeldWithSleepers = 2;

  void LockContended();
  void WakeOne();

  std::atomic<std::uint32_t> state_{kFree};
};

}  // namespace dorva::host

#endif  // DORVA_HOST_QUEUE_GUARD_H_
