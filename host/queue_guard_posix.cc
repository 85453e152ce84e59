// The queue guard's sleep on Linux: a futex on the count of wake-ups of a
// waiter's seat.
#include <errno.h>
#include <linux/futex.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "host/queue_guard.h"

namespace dorva::host {
namespace {

// The longest sleep: a thread that has stopped posting wakes no one.
constexpr long kLongestSleepNs = 1'000'000;
// The first in line's sleep between two looks (the kernel may add its
// timer slack, 50 us by default).
constexpr long kBriefSleepNs = 20'000;

long Futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value, const timespec* timeout) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op | FUTEX_PRIVATE_FLAG, value, timeout,
                   nullptr, 0);
}

}  // namespace

bool QueueGuard::SleepUntilWoken(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
  const timespec longest{0, kLongestSleepNs};
  // Woken, or a wake-up came before the sleep (EAGAIN), or a signal: all
  // but the end of the time count as woken.
  return Futex(&word, FUTEX_WAIT, seen, &longest) == 0 || errno != ETIMEDOUT;
}

void QueueGuard::SleepBriefly(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
  const timespec brief{0, kBriefSleepNs};
  Futex(&word, FUTEX_WAIT, seen, &brief);
}

void QueueGuard::WakeAll(std::atomic<std::uint32_t>& word) { Futex(&word, FUTEX_WAKE, INT32_MAX, nullptr); }

}  // namespace dorva::host
