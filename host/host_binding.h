// host_binding.h: the host binding the module was given. Set once by the
// host (dorva_set_host) before its calls; read by every call on any thread.
#ifndef DORVA_HOST_HOST_BINDING_H_
#define DORVA_HOST_HOST_BINDING_H_

#include <atomic>

#include "dorva/dorva.h"

namespace dorva::host {

// Copies `binding` in; false (and nothing changed) when it is unusable.
// Replacing a binding while calls run is not supported.
bool SetBinding(const dorva_host* binding);

// Drops the binding; calls made afterwards do nothing.
void ClearBinding();

namespace detail {
// The binding in force; set only through SetBinding and ClearBinding.
extern std::atomic<const dorva_host*> current_binding;
}  // namespace detail

// The binding, or nullptr while none is set. Every look-up and every
// record access of a call asks for it, so it stays in line.
inline const dorva_host* Binding() { return detail::current_binding.load(std::memory_order_acquire); }

}  // namespace dorva::host

#endif  // DORVA_HOST_HOST_BINDING_H_
