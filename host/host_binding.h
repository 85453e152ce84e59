// host_binding.h: the host binding the module was given. Set once by the
// host (dorva_set_host) before its calls; read by every call on any thread.
#ifndef DORVA_HOST_HOST_BINDING_H_
#define DORVA_HOST_HOST_BINDING_H_

#include "dorva/dorva.h"

namespace dorva::host {

// Copies `binding` in; false (and nothing changed) when it is unusable.
// Replacing a binding while calls run is not supported.
bool SetBinding(const dorva_host* binding);

// Drops the binding; calls made afterwards do nothing.
void ClearBinding();

// The binding, or nullptr while none is set.
const dorva_host* Binding();

}  // namespace dorva::host

#endif  // DORVA_HOST_HOST_BINDING_H_
