// lifecycle.h: the library's load and unload hooks. The platform's entry
// point calls them once, when the library is loaded into a process and when
// it is unloaded from it (lifecycle_posix.cc, lifecycle_windows.cc).
#ifndef DORVA_MODULE_LIFECYCLE_H_
#define DORVA_MODULE_LIFECYCLE_H_

namespace dorva::module {

// Gives the module's global data its initial value: no binding.
void OnLoad();
// Drops the binding: a host that loads the library again registers again.
void OnUnload();

}  // namespace dorva::module

#endif  // DORVA_MODULE_LIFECYCLE_H_
