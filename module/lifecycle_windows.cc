// The DLL's entry point. The C runtime calls DllMain after it has set up the
// library's static data on process attach, and before it tears it down on
// process detach. A thread that ends gives back its state block
// (host/thread_state.h); the thread that unloads the library gives back its
// own, and the blocks of threads still running are left to them.
#include <windows.h>

#include "host/thread_state.h"
#include "module/lifecycle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      dorva::module::OnLoad();
      break;
    case DLL_THREAD_DETACH:
      dorva::host::ForgetThisThreadState();
      break;
    case DLL_PROCESS_DETACH:
      dorva::module::OnUnload();
      dorva::host::ForgetThisThreadState();
      break;
    default:
      break;
  }
  return TRUE;
}
