// The results queue's guard on its own: holds exclude each other and none
// is lost, a thread that sleeps on it wakes when the holder stops posting,
// and a thread that posts without a pause does not keep it from the
// others. Run under ThreadSanitizer by scripts/tsan.sh.
#include "host/queue_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace dorva::testing {
namespace {

using namespace std::chrono_literals;

// Waits up to `limit` for `done`; true once it is set.
bool WaitFor(const std::atomic<bool>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done.load() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  return done.load();
}

TEST(QueueGuardTest, HoldsExcludeEachOtherAndNoneIsLost) {
  constexpr int kThreads = 8;
  constexpr int kHolds = 20000;
  host::QueueGuard guard;
  // Written only under the guard, by plain stores: the two counts agree
  // and the last holder is who wrote them, unless two holds overlap.
  struct {
    std::uint64_t count = 0;
    std::uint64_t again = 0;
    int holder = -1;
  } shared;
  std::atomic<int> torn{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kHolds; ++i) {
        const std::lock_guard<host::QueueGuard> hold(guard);
        if (shared.count != shared.again) torn.fetch_add(1);
        shared.holder = t;
        ++shared.count;
        // Some stores between the two, as a row's bytes are several.
        for (int k = 0; k < 4; ++k) reinterpret_cast<volatile int&>(shared.holder) = t;
        if (shared.holder != t) torn.fetch_add(1);
        ++shared.again;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(shared.count, std::uint64_t{kThreads} * kHolds);
  EXPECT_EQ(shared.again, shared.count);
}

// The holder keeps the guard while another thread has gone to sleep on it,
// releases it once (far from the end of a stretch, so it wakes no one) and
// posts no more: the sleeper must take it by itself.
TEST(QueueGuardTest, ASleeperTakesTheGuardOnceTheHolderStopsPosting) {
  // Outlives a sleeper left behind when the test fails.
  static host::QueueGuard guard;
  guard.lock();
  std::atomic<bool> taken{false};
  std::thread sleeper([&] {
    guard.lock();
    taken.store(true);
    guard.unlock();
  });
  std::this_thread::sleep_for(50ms);  // the sleeper is asleep by now
  EXPECT_FALSE(taken.load());
  guard.unlock();
  if (WaitFor(taken, 5000ms)) {
    sleeper.join();
  } else {
    ADD_FAILURE() << "the sleeper did not take the free guard within 5 s";
    sleeper.detach();
  }
}

// One thread takes the guard again and again without a pause; each of the
// others still takes it, many times, while it does.
TEST(QueueGuardTest, AThreadPostingWithoutPauseLetsTheOthersIn) {
  constexpr int kOthers = 7;
  constexpr int kHoldsEach = 200;
  host::QueueGuard guard;
  std::atomic<bool> stop{false};
  std::atomic<bool> all_done{false};
  std::uint64_t busy_holds = 0;  // under the guard
  std::atomic<bool> busy_started{false};
  std::thread busy([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      {
        const std::lock_guard<host::QueueGuard> hold(guard);
        ++busy_holds;
      }
      if (!busy_started.load(std::memory_order_relaxed)) busy_started.store(true);
    }
  });
  std::atomic<int> finished{0};
  std::vector<std::thread> others;
  for (int t = 0; t < kOthers; ++t) {
    others.emplace_back([&] {
      // The others start once the busy thread is posting.
      while (!busy_started.load()) std::this_thread::yield();
      for (int i = 0; i < kHoldsEach; ++i) {
        const std::lock_guard<host::QueueGuard> hold(guard);
      }
      if (finished.fetch_add(1) + 1 == kOthers) all_done.store(true);
    });
  }
  const bool in_time = WaitFor(all_done, 20000ms);
  stop.store(true);
  busy.join();
  for (std::thread& th : others) th.join();
  EXPECT_TRUE(in_time) << "the others took " << finished.load() << " of " << kOthers << " shares within 20 s";
  EXPECT_GT(busy_holds, 0u);
}

}  // namespace
}  // namespace dorva::testing
