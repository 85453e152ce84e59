// thread_state.h: what the calling thread is doing in the module, one
// block per thread. A call of DORVA reaches it once (CallHold) and hands
// it down, so that a call pays for one thread-local look-up, not one per
// field: on Windows a look-up is a call into the system or the runtime.
#ifndef DORVA_HOST_THREAD_STATE_H_
#define DORVA_HOST_THREAD_STATE_H_

#include "dorva/dorva.h"

namespace dorva::host {

// Trivial fields only: nothing to run at thread exit.
struct ThreadState {
  // The calls of DORVA running on the thread (nested when a callback calls
  // DORVA).
  int call_depth = 0;
  // Inside add_row on the shared queue, under the queue guard.
  bool posting_shared = false;
  // A callback asked for a clear: the outermost call waits at its end.
  bool clear_pending = false;
  // The refusal of the thread's last call (DORVA_ERR_REENTERED), or
  // DORVA_OK.
  int call_error = DORVA_OK;
  // The thread's counting slot in a binding, plus one (0: not yet given).
  unsigned call_slot = 0;
};

// The calling thread's block, made on its first use. Its address names the
// thread while it lives.
ThreadState& ThisThreadState();

// Windows: the DLL's thread-detach notice frees the block of the thread
// that ends (a thread of a program that links the module statically keeps
// its block until the process ends). Elsewhere the block is the thread's
// own storage and this does nothing.
void ForgetThisThreadState();

}  // namespace dorva::host

#endif  // DORVA_HOST_THREAD_STATE_H_
