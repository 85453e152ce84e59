// host_binding.h: the host binding the module was given, version 1 or 2.
// Set by the host (dorva_set_host, dorva_set_host_v2) while no call runs;
// read at the start of every call, on any thread.
#ifndef DORVA_HOST_HOST_BINDING_H_
#define DORVA_HOST_HOST_BINDING_H_

#include <atomic>

#include "dorva/dorva.h"

namespace dorva::host {

// The binding in force, as the host registered it: `v1` when version is 1,
// `v2` when it is 2 (the other member is zero).
struct Binding {
  unsigned version = 0;
  dorva_host v1{};
  dorva_host_v2 v2{};
};

// Copy `binding` in. DORVA_OK, or the DORVA_ERR_* of the cause (and
// nothing changed). Replacing a binding while calls run is not supported.
int SetBinding(const dorva_host* binding);
int SetBinding(const dorva_host_v2* binding);

// Drops the binding; calls made afterwards do nothing.
void ClearBinding();

// The outcome of the last registration.
int LastRegistrationError();

namespace detail {
// The binding in force; set only through SetBinding and ClearBinding.
extern std::atomic<const Binding*> current_binding;
}  // namespace detail

// The binding, or nullptr while none is set. Every call and every service
// look-up asks for it, so it stays in line.
inline const Binding* CurrentBinding() { return detail::current_binding.load(std::memory_order_acquire); }

}  // namespace dorva::host

#endif  // DORVA_HOST_HOST_BINDING_H_
