// short_sleep.h: a sleep of a few hundred microseconds, for a thread that
// waits on others with nothing to wake it (a clear waiting for the calls in
// flight). Any thread.
#ifndef DORVA_HOST_SHORT_SLEEP_H_
#define DORVA_HOST_SHORT_SLEEP_H_

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace dorva::host {

// Sleeps `microseconds` (Windows: whole milliseconds, at least one).
inline void ShortSleep(long microseconds) {
#ifdef _WIN32
  ::Sleep(static_cast<DWORD>(microseconds < 1000 ? 1 : microseconds / 1000));
#else
  const timespec t{microseconds / 1'000'000, (microseconds % 1'000'000) * 1000};
  ::nanosleep(&t, nullptr);
#endif
}

}  // namespace dorva::host

#endif  // DORVA_HOST_SHORT_SLEEP_H_
