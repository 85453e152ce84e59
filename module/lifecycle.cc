// The library's load and unload hooks. The calculation keeps no global
// state, so loading gives the binding its empty value and unloading drops
// it (and every binding kept for calls in flight, waiting for none): a
// host that loads the library again must register again.
#include "module/lifecycle.h"

#include "host/host_binding.h"

namespace dorva::module {

void OnLoad() { host::DropBindingsAtUnload(); }

void OnUnload() { host::DropBindingsAtUnload(); }

}  // namespace dorva::module
