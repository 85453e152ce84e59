// The library's load and unload hooks. The calculation keeps no global
// state, so loading gives the binding its empty value and unloading drops
// it: a host that loads the library again must register again.
#include "dorva/dorva.h"
#include "host/host_binding.h"

namespace {

__attribute__((destructor)) void OnUnload() { dorva::host::ClearBinding(); }

}  // namespace
