#include "platform/run_threads.h"

namespace dorva::platform {

// The worker threads of a run end with thread-local objects to destroy, and
// under the 32-bit mingw runtime that destruction has been seen to fault
// now and then (2 runs in 49 under Wine, in free() from the thread's
// cleanup). Until that is understood, the Windows program settles on the
// one thread that reads and writes, as the first builds did.
unsigned RunThreads(unsigned) { return 1; }

}  // namespace dorva::platform
