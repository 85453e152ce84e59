// The shared object's entry points on ELF systems: the loader runs the
// constructor when it maps the library and the destructor when it unmaps it.
#include "module/lifecycle.h"

namespace {

__attribute__((constructor)) void OnLibraryLoaded() { dorva::module::OnLoad(); }

__attribute__((destructor)) void OnLibraryUnloaded() { dorva::module::OnUnload(); }

}  // namespace
