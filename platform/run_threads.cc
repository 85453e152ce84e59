/*
 * Returns a nonzero request unchanged; 0 becomes the core count, or 1 when that is unknown.
 */
#include "platform/run_threads.h"

#include <thread>

namespace dorva::platform {

unsigned RunThreads(unsigned requested) {
  if (requested != 0) return requested;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

}  // namespace dorva::platform
