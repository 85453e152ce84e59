// host_binding.h: the host binding the module was given, version 1 or 2,
// and the hold every call of DORVA keeps on it. Registered and cleared by
// the host from any thread, also while calls run; read at the start of
// every call, on the calling thread. A clear waits until the calls that
// started under the old binding have ended (CallHold, ClearBinding).
#ifndef DORVA_HOST_HOST_BINDING_H_
#define DORVA_HOST_HOST_BINDING_H_

#include <array>
#include <atomic>
#include <cstdint>

#include "dorva/dorva.h"
#include "host/thread_state.h"

namespace dorva::host {

// The binding, as the host registered it: `v1` when version is 1, `v2`
// when it is 2 (the other member is zero). Each registration fills one,
// kept until the library is unloaded, so that a call that started under
// it may finish whatever the host registers meanwhile; a later
// registration fills again one that is not in force and that no call
// holds.
struct Binding {
  // The calls running under this binding, counted in slots shared by a
  // few threads each (a thread touches one line of its own, mostly), so
  // that counting costs a call no line moved from another core.
  static constexpr std::size_t kCallSlots = 64;
  struct alignas(64) CallSlot {
    std::atomic<std::uint32_t> calls{0};
  };
  mutable std::array<CallSlot, kCallSlots> running{};

  dorva_host_v2 v2{};
  dorva_host v1{};
  // The binding registered before this one (the list of every binding).
  Binding* earlier = nullptr;
  unsigned version = 0;
};

// Copy `binding` in. DORVA_OK, or the DORVA_ERR_* of the cause (and
// nothing changed). Calls already running finish under the binding they
// started with; replacing does not wait for them.
int SetBinding(const dorva_host* binding);
int SetBinding(const dorva_host_v2* binding);

// Drops the binding; calls started afterwards do nothing. Returns once
// every call that started under an earlier binding has ended. Called from
// inside a call of DORVA (a callback), it drops the binding at once but
// does not wait: the outermost call of the thread waits at its end, before
// it returns to the host.
void ClearBinding();

// At unload: drops the binding and frees every binding kept that no call
// holds, waiting for nothing (no call runs then, or the process is ending
// while its threads call: what they hold is left to them).
void DropBindingsAtUnload();

// How many bindings are kept (in force, held by calls, or free to fill).
std::size_t BindingsKept();

// The outcome of the last registration, or the refusal of the calling
// thread's last call of DORVA (DORVA_ERR_REENTERED).
int LastError();
// A sentence for LastError: why the registration or the call was refused.
const char* LastErrorText();

// One call of DORVA: holds the binding in force from the start of the call
// to its end. binding() is nullptr when none is registered, or when the
// call is refused as a call from add_row on the shared queue (the
// thread's last error then says so).
class CallHold {
 public:
  CallHold();
  ~CallHold();
  CallHold(const CallHold&) = delete;
  CallHold& operator=(const CallHold&) = delete;
  const Binding* binding() const { return binding_; }
  // The calling thread's state, reached once for the whole call.
  ThreadState& thread() const { return thread_; }

 private:
  ThreadState& thread_;
  const Binding* binding_ = nullptr;
  std::atomic<std::uint32_t>* slot_ = nullptr;
};

// Marks the calling thread as inside add_row on the shared queue, under
// the queue guard, while it lives: a call of DORVA started there is
// refused at once (it would wait for the guard its own thread holds).
class SharedQueuePosting {
 public:
  explicit SharedQueuePosting(ThreadState& thread);
  ~SharedQueuePosting();
  SharedQueuePosting(const SharedQueuePosting&) = delete;
  SharedQueuePosting& operator=(const SharedQueuePosting&) = delete;

 private:
  ThreadState& thread_;
};

}  // namespace dorva::host

#endif  // DORVA_HOST_HOST_BINDING_H_
