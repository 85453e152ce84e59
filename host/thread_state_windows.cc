// The thread's block in a slot of the Win32 thread-local storage, taken
// while the library's static data is set up and given back when it is torn
// down. TlsGetValue reads the slot from the thread's own block, a few
// instructions, where the compiler's thread_local (emulated by the
// runtime) costs a call through the thread library's locks on every
// access.
#include <windows.h>

#include <cstdlib>

#include "host/thread_state.h"

namespace dorva::host {
namespace {

struct Slot {
  Slot() : index(::TlsAlloc()) {}
  ~Slot() {
    if (index != TLS_OUT_OF_INDEXES) ::TlsFree(index);
  }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  const DWORD index;
};
const Slot state_slot;

// The slot's value; the host's last-error value as it was (TlsGetValue
// sets it).
void* SlotValue() {
  const DWORD last_error = ::GetLastError();
  void* value = ::TlsGetValue(state_slot.index);
  ::SetLastError(last_error);
  return value;
}

}  // namespace

ThreadState& ThisThreadState() {
  if (void* held = SlotValue()) return *static_cast<ThreadState*>(held);
  // No slot left in the process: the module cannot keep a call's state.
  if (state_slot.index == TLS_OUT_OF_INDEXES) std::abort();
  auto* state = new ThreadState;
  const DWORD last_error = ::GetLastError();
  if (!::TlsSetValue(state_slot.index, state)) std::abort();
  ::SetLastError(last_error);
  return *state;
}

void ForgetThisThreadState() {
  if (state_slot.index == TLS_OUT_OF_INDEXES) return;
  delete static_cast<ThreadState*>(SlotValue());
  ::TlsSetValue(state_slot.index, nullptr);
}

}  // namespace dorva::host
