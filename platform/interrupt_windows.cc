// Interruption on Windows: the console runs the control handler on a thread
// of its own. It takes the lock that SignalsHeld holds around creating and
// renaming a temporary file, removes every registered file and ends the
// process at once, lock held, so that nothing else is put in place.
#include <windows.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/interrupt.h"
#include "platform/text_windows.h"

namespace dorva::platform {
namespace {

// Fixed storage: registering a file never allocates while the lock is held.
struct TempSlot {
  bool active = false;
  wchar_t path[4096 + 64] = {};
};
std::array<TempSlot, 8> slots;

// What is said on an interruption.
const char* message_text = nullptr;

// Taken again by the thread that holds it, as nested SignalsHeld are.
CRITICAL_SECTION& Guard() {
  static struct Lock {
    Lock() { ::InitializeCriticalSection(&section); }
    CRITICAL_SECTION section;
  } lock;
  return lock.section;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  UINT status = 0;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      status = 130;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      status = 129;
      break;
    default:
      return FALSE;
  }
  ::EnterCriticalSection(&Guard());
  for (TempSlot& s : slots) {
    if (s.active) ::DeleteFileW(s.path);
  }
  if (message_text != nullptr) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), message_text, static_cast<DWORD>(std::strlen(message_text)),
                &written, nullptr);
  }
  ::TerminateProcess(::GetCurrentProcess(), status);
  return TRUE;  // not reached
}

}  // namespace

// Ctrl-C is handled even when the program was started with it ignored, as
// the POSIX side handles SIGINT whatever disposition it inherited.
void InstallInterruptCleanup(const char* message) {
  if (message != nullptr) message_text = message;
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

SignalsHeld::SignalsHeld() : saved_{} { ::EnterCriticalSection(&Guard()); }

SignalsHeld::~SignalsHeld() { ::LeaveCriticalSection(&Guard()); }

// Called with SignalsHeld alive, as every caller does.
int RegisterTempFile(const char* path) {
  const std::wstring wide = Widen(path);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    TempSlot& s = slots[i];
    if (s.active) continue;
    if (wide.size() >= sizeof s.path / sizeof s.path[0]) return -1;
    std::memcpy(s.path, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    s.active = true;
    return static_cast<int>(i);
  }
  return -1;
}

void ForgetTempFile(int slot) {
  if (slot >= 0 && static_cast<std::size_t>(slot) < slots.size())
    slots[static_cast<std::size_t>(slot)].active = false;
}

}  // namespace dorva::platform
