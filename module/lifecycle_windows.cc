// The DLL's entry point. The C runtime calls DllMain after it has set up the
// library's static data on process attach, and before it tears it down on
// process detach. The module keeps nothing per thread, so the thread
// notifications have nothing to hand on.
#include <windows.h>

#include "module/lifecycle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      dorva::module::OnLoad();
      break;
    case DLL_PROCESS_DETACH:
      dorva::module::OnUnload();
      break;
    default:
      break;
  }
  return TRUE;
}
