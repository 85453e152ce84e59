// interrupt.h: what an interrupted run leaves behind: nothing. The
// temporary files of the outputs are registered here; SIGINT, SIGTERM,
// SIGHUP and SIGPIPE remove them all and end the process with the
// conventional status, 128 plus the signal number (130, 143, 129, 141).
#ifndef DORVA_PLATFORM_INTERRUPT_H_
#define DORVA_PLATFORM_INTERRUPT_H_

#include <csignal>

namespace dorva::platform {

// Installs the handlers. Call once, before the first temporary file.
void InstallInterruptCleanup();

// Keeps the handled signals pending while alive, so that no signal lands
// between creating (or renaming) a temporary file and telling the cleanup.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Registers the path of a temporary file to remove on a signal. Returns its
// slot, or -1 when the path is too long or every slot is taken.
int RegisterTempFile(const char* path);
void ForgetTempFile(int slot);

}  // namespace dorva::platform

#endif  // DORVA_PLATFORM_INTERRUPT_H_
