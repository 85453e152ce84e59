// The cleanup of an interrupted run when the signal lands on a thread other
// than the one creating or putting in place the outputs (a run's workers and
// a store's readers are alive then): it must wait for the hold to end, and
// still remove every temporary file registered.
#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace dorva {
namespace {

TEST(InterruptDeathTest, ASignalTakenByAnotherThreadWaitsForTheHoldAndRemovesTheFiles) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string temp = ::testing::TempDir() + "interrupt_test_" + std::to_string(::getpid()) + ".tmp";
  EXPECT_EXIT(
      {
        platform::InstallInterruptCleanup();
        // Started before the hold, as the workers are: the handled signals
        // are not blocked on it.
        std::atomic<bool> go{false};
        std::thread other([&go] {
          while (!go.load()) std::this_thread::yield();
          std::raise(SIGTERM);  // to this thread
        });
        {
          const platform::SignalsHeld held;
          std::FILE* f = std::fopen(temp.c_str(), "w");
          if (f == nullptr) std::_Exit(3);
          std::fclose(f);
          platform::RegisterTempFile(temp.c_str());
          go = true;
          other.join();
          std::fputs("the hold ended\n", stderr);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "the hold ended");
  EXPECT_NE(::access(temp.c_str(), F_OK), 0) << temp << " was left behind";
  std::remove(temp.c_str());
}

}  // namespace
}  // namespace dorva
