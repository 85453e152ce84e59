#include "host/host_binding.h"

#include <mutex>
#include <type_traits>

#include "host/short_sleep.h"

namespace dorva::host {
namespace {

// The binding in force, and every binding made, newest first (kept until
// unload: a call may still hold one that was replaced or cleared; one that
// no call holds is filled again by the next registration).
std::atomic<Binding*> current_binding{nullptr};
Binding* all_bindings = nullptr;
// Registrations and clears one at a time.
std::mutex registration_lock;
std::atomic<int> registration_error{DORVA_OK};
std::atomic<const char*> registration_text{"the binding was accepted"};

// The counting slot given to the next thread that calls (ThreadState).
std::atomic<unsigned> next_call_slot{0};

std::atomic<std::uint32_t>& SlotOf(const Binding& b, ThreadState& thread) {
  if (thread.call_slot == 0)
    thread.call_slot = next_call_slot.fetch_add(1, std::memory_order_relaxed) % Binding::kCallSlots + 1;
  return b.running[thread.call_slot - 1].calls;
}

int Refuse(int error, const char* text) {
  registration_text.store(text, std::memory_order_relaxed);
  registration_error.store(error, std::memory_order_relaxed);
  ThisThreadState().call_error = DORVA_OK;
  return error;
}

// Every function the module calls is set (the members of either version;
// the facts callback is optional).
template <typename Host>
bool HasServices(const Host& h) {
  return h.thread_records && h.clear_record && h.get_by_key && h.add_record && h.add_row && h.varcptgen &&
         h.o_sldmsp;
}

bool Idle(const Binding& b) {
  for (const Binding::CallSlot& slot : b.running) {
    if (slot.calls.load(std::memory_order_seq_cst) != 0) return false;
  }
  return true;
}

// A binding to fill: one made before that is neither in force nor held by
// a call, else a new one. Reusing keeps a host that registers again and
// again to as many bindings as it ever had in use at once. A call that
// read the reused binding as the one in force before it was replaced
// counts itself in, sees that it is no longer in force, and lets go
// without reading it (CallHold), so the rewrite races with nothing.
// Under registration_lock.
Binding* FreeBinding() {
  const Binding* in_force = current_binding.load(std::memory_order_seq_cst);
  for (Binding* b = all_bindings; b != nullptr; b = b->earlier) {
    if (b != in_force && Idle(*b)) return b;
  }
  auto* b = new Binding;
  b->earlier = all_bindings;
  all_bindings = b;
  return b;
}

template <typename Host>
int Install(unsigned version, const Host& h) {
  const std::lock_guard<std::mutex> lock(registration_lock);
  Binding* b = FreeBinding();
  b->version = version;
  if constexpr (std::is_same_v<Host, dorva_host>) {
    b->v1 = h;
    b->v2 = dorva_host_v2{};
  } else {
    b->v2 = h;
    b->v1 = dorva_host{};
  }
  current_binding.store(b, std::memory_order_seq_cst);
  return Refuse(DORVA_OK, "the binding was accepted");
}

// Until no call holds any binding but the one in force. The calling
// thread holds none (it is in no call).
void WaitForEarlierCalls() {
  Binding* list = nullptr;
  {
    const std::lock_guard<std::mutex> lock(registration_lock);
    list = all_bindings;
  }
  long pause_us = 20;
  for (const Binding* b = list; b != nullptr; b = b->earlier) {
    if (b == current_binding.load(std::memory_order_seq_cst)) continue;
    for (const Binding::CallSlot& slot : b->running) {
      while (slot.calls.load(std::memory_order_seq_cst) != 0) {
        ShortSleep(pause_us);
        if (pause_us < 1000) pause_us *= 2;
      }
    }
  }
}

}  // namespace

int SetBinding(const dorva_host* h) {
  if (h == nullptr) return Refuse(DORVA_ERR_NULL_HOST, "the binding pointer is NULL");
  if (h->version != DORVA_HOST_VERSION_1) {
    return Refuse(DORVA_ERR_VERSION, h->version == DORVA_HOST_VERSION_2
                                         ? "dorva_set_host takes a dorva_host of version 1 "
                                           "(DORVA_HOST_VERSION_1); a version-2 binding is a dorva_host_v2, "
                                           "registered with dorva_set_host_v2"
                                         : "dorva_set_host takes a dorva_host with version = "
                                           "DORVA_HOST_VERSION_1");
  }
  if (!HasServices(*h)) return Refuse(DORVA_ERR_MISSING_FUNCTION, "a required function pointer is NULL");
  if (h->queue_buffer == nullptr) return Refuse(DORVA_ERR_MISSING_BUFFER, "version 1: queue_buffer is NULL");
  return Install(DORVA_HOST_VERSION_1, *h);
}

int SetBinding(const dorva_host_v2* h) {
  if (h == nullptr) return Refuse(DORVA_ERR_NULL_HOST, "the binding pointer is NULL");
  // Only the version is read before it is known to be 2: a binding of
  // another version may be shorter.
  if (h->version != DORVA_HOST_VERSION_2) {
    return Refuse(DORVA_ERR_VERSION, h->version == DORVA_HOST_VERSION_1
                                         ? "a dorva_host_v2 wants version = DORVA_HOST_VERSION_2; it says 1, "
                                           "the value of DORVA_HOST_VERSION_1 and of DORVA_HOST_VERSION, "
                                           "the version-1 name"
                                         : "a dorva_host_v2 wants version = DORVA_HOST_VERSION_2");
  }
  if (!HasServices(*h)) return Refuse(DORVA_ERR_MISSING_FUNCTION, "a required function pointer is NULL");
  return Install(DORVA_HOST_VERSION_2, *h);
}

void ClearBinding() {
  {
    const std::lock_guard<std::mutex> lock(registration_lock);
    current_binding.store(nullptr, std::memory_order_seq_cst);
  }
  ThreadState& thread = ThisThreadState();
  if (thread.call_depth > 0) {
    // From a callback: waiting here could wait for a call that waits for
    // this one (on the queue guard, or a lock of the host's).
    thread.clear_pending = true;
    return;
  }
  WaitForEarlierCalls();
}

void DropBindingsAtUnload() {
  const std::lock_guard<std::mutex> lock(registration_lock);
  current_binding.store(nullptr, std::memory_order_seq_cst);
  // A binding a call still holds (a process ending while its threads call)
  // is left as it is, not freed under that call.
  Binding** link = &all_bindings;
  while (*link != nullptr) {
    Binding* b = *link;
    bool running = false;
    for (const Binding::CallSlot& slot : b->running) running = running || slot.calls.load() != 0;
    if (running) {
      link = &b->earlier;
    } else {
      *link = b->earlier;
      delete b;
    }
  }
}

std::size_t BindingsKept() {
  const std::lock_guard<std::mutex> lock(registration_lock);
  std::size_t n = 0;
  for (const Binding* b = all_bindings; b != nullptr; b = b->earlier) ++n;
  return n;
}

int LastError() {
  const int call_error = ThisThreadState().call_error;
  return call_error != DORVA_OK ? call_error : registration_error.load(std::memory_order_relaxed);
}

const char* LastErrorText() {
  if (ThisThreadState().call_error == DORVA_ERR_REENTERED) {
    return "DORVA was called from add_row on the shared queue, under the queue guard: the call ended at "
           "once, "
           "nothing posted";
  }
  return registration_text.load(std::memory_order_relaxed);
}

CallHold::CallHold() : thread_(ThisThreadState()) {
  if (thread_.posting_shared) {
    thread_.call_error = DORVA_ERR_REENTERED;
    return;
  }
  thread_.call_error = DORVA_OK;
  // The count goes up before the binding is looked at again: a clear that
  // dropped it either sees the count or is seen here.
  for (;;) {
    Binding* b = current_binding.load(std::memory_order_seq_cst);
    if (b == nullptr) return;
    std::atomic<std::uint32_t>& slot = SlotOf(*b, thread_);
    slot.fetch_add(1, std::memory_order_seq_cst);
    if (current_binding.load(std::memory_order_seq_cst) == b) {
      binding_ = b;
      slot_ = &slot;
      ++thread_.call_depth;
      return;
    }
    slot.fetch_sub(1, std::memory_order_release);
  }
}

CallHold::~CallHold() {
  if (slot_ == nullptr) return;
  slot_->fetch_sub(1, std::memory_order_release);
  if (--thread_.call_depth == 0 && thread_.clear_pending) {
    thread_.clear_pending = false;
    WaitForEarlierCalls();
  }
}

SharedQueuePosting::SharedQueuePosting(ThreadState& thread) : thread_(thread) {
  thread_.posting_shared = true;
}
SharedQueuePosting::~SharedQueuePosting() { thread_.posting_shared = false; }

}  // namespace dorva::host
