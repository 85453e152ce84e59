// guard_bench.cc: the results queue's guard beside other locks, under the
// same load in one run: T threads (1, 2, 4, 8, 15), each making "calls" of
// three rows, each row some work of the thread's own (about a third of the
// module's due call), and then, under one hold of the lock, each row's
// bytes into the one queue buffer and a copy of it into the queue's
// storage, as the module and the bench host do. Calls per second over all threads.
//   QueueGuard     the module's guard (host/queue_guard.h)
//   SpinThenSleep  the guard before it: about a microsecond of spinning,
//                  then a futex sleep, every release of a marked guard a wake
//   StdMutex       std::mutex
//   Ticket         a ticket lock with back-off proportional to the place in line
//   Mcs            an MCS queue lock: each waiter spins on a line of its own
// and BM_LineRoundTrip, the price of a cache line's move between two cores.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "dorva/layout.h"
#include "host/queue_guard.h"

namespace {

class SpinThenSleep {
 public:
  void lock() {
    std::uint32_t free = 0;
    if (!state_.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
      Contended();
    }
  }
  void unlock() {
    if (state_.exchange(0, std::memory_order_release) == 2) Futex(FUTEX_WAKE, 1);
  }

 private:
  void Contended() {
    for (int i = 0; i < 128; ++i) {
      _mm_pause();
      std::uint32_t free = 0;
      if (state_.load(std::memory_order_relaxed) == 0 &&
          state_.compare_exchange_weak(free, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        return;
      }
    }
    while (state_.exchange(2, std::memory_order_acquire) != 0) Futex(FUTEX_WAIT, 2);
  }
  void Futex(int op, std::uint32_t value) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&state_), op | FUTEX_PRIVATE_FLAG, value, nullptr,
              nullptr, 0);
  }
  alignas(128) std::atomic<std::uint32_t> state_{0};
};

class StdMutex {
 public:
  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }

 private:
  alignas(128) std::mutex m_;
};

class Ticket {
 public:
  void lock() {
    const std::uint32_t mine = next_.fetch_add(1, std::memory_order_relaxed);
    for (;;) {
      const std::uint32_t serving = serving_.load(std::memory_order_acquire);
      if (serving == mine) return;
      for (std::uint32_t i = 0; i < (mine - serving) * 16; ++i) _mm_pause();
    }
  }
  void unlock() { serving_.store(serving_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

 private:
  alignas(128) std::atomic<std::uint32_t> next_{0};
  std::atomic<std::uint32_t> serving_{0};
};

class Mcs {
 public:
  void lock() {
    Node& me = Mine();
    me.next.store(nullptr, std::memory_order_relaxed);
    me.waiting.store(true, std::memory_order_relaxed);
    Node* before = tail_.exchange(&me, std::memory_order_acq_rel);
    if (before == nullptr) return;
    before->next.store(&me, std::memory_order_release);
    while (me.waiting.load(std::memory_order_acquire)) _mm_pause();
  }
  void unlock() {
    Node& me = Mine();
    Node* next = me.next.load(std::memory_order_acquire);
    if (next == nullptr) {
      Node* expected = &me;
      if (tail_.compare_exchange_strong(expected, nullptr, std::memory_order_release,
                                        std::memory_order_relaxed))
        return;
      while ((next = me.next.load(std::memory_order_acquire)) == nullptr) _mm_pause();
    }
    next->waiting.store(false, std::memory_order_release);
  }

 private:
  struct alignas(128) Node {
    std::atomic<Node*> next{nullptr};
    std::atomic<bool> waiting{false};
  };
  static Node& Mine() {
    thread_local Node node;
    return node;
  }
  alignas(128) std::atomic<Node*> tail_{nullptr};
};

// The one queue, laid out as the bench host lays it out.
constexpr std::size_t kRingRows = 1024;
struct SharedQueue {
  alignas(128) std::array<unsigned char, DORVA_TAB_ROW_SIZE> buffer{};
  std::uint64_t added = 0;
  alignas(128) std::array<std::array<unsigned char, DORVA_TAB_ROW_SIZE>, kRingRows> ring{};
};

// The thread's own part of a row: a chain of dependent multiply-adds.
double Work(double x) {
  for (int i = 0; i < 60; ++i) x = x * 1.0000001 + 0.5;
  return x;
}

template <class Lock>
void BM_Rows(benchmark::State& state) {
  static Lock lock;
  static SharedQueue queue;
  const unsigned char code[DORVA_TAB_CPTO_WIDTH] = {
      'K', '0', '0', static_cast<unsigned char>('1' + state.thread_index() % 9), 0};
  double x = state.thread_index() + 1.0;
  for (auto _ : state) {
    // The call's rows computed, then posted together under one hold.
    unsigned char amounts[3][sizeof x];
    for (auto& amount : amounts) {
      x = Work(x);
      std::memcpy(amount, &x, sizeof x);
    }
    const std::lock_guard<Lock> hold(lock);
    for (const auto& amount : amounts) {
      std::memcpy(queue.buffer.data() + DORVA_TAB_CPTO, code, sizeof code);
      std::memcpy(queue.buffer.data() + DORVA_TAB_VALOR, amount, sizeof amount);
      queue.ring[queue.added % kRingRows] = queue.buffer;
      ++queue.added;
    }
  }
  benchmark::DoNotOptimize(x);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(BM_Rows, dorva::host::QueueGuard)->ThreadRange(1, 8)->Threads(15)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rows, SpinThenSleep)->ThreadRange(1, 8)->Threads(15)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rows, StdMutex)->ThreadRange(1, 8)->Threads(15)->UseRealTime();
// Not past 4 threads: a fair lock that never sleeps hands the queue to
// waiters that the system has descheduled, and on a shared machine 8
// threads fell to a few hundred calls a second, a run taking minutes.
BENCHMARK_TEMPLATE(BM_Rows, Ticket)->ThreadRange(1, 4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rows, Mcs)->ThreadRange(1, 4)->UseRealTime();

// What one move of a cache line between two cores costs: two threads hand
// one word back and forth, each waiting for the other's store. Time per
// iteration: a round trip, two moves of the line.
void BM_LineRoundTrip(benchmark::State& state) {
  alignas(128) static std::atomic<std::uint64_t> word{0};
  if (state.thread_index() == 0) word.store(0);
  const std::uint64_t me = static_cast<std::uint64_t>(state.thread_index());
  std::uint64_t turn = 0;
  // Both threads run the same number of iterations.
  for (auto _ : state) {
    while (word.load(std::memory_order_acquire) != 2 * turn + me) _mm_pause();
    word.store(2 * turn + me + 1, std::memory_order_release);
    ++turn;
  }
}
BENCHMARK(BM_LineRoundTrip)->Threads(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
