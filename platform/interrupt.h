// interrupt.h: what an interrupted run leaves behind: nothing. The
// temporary files of the outputs are registered here; SIGINT, SIGTERM,
// SIGHUP and SIGPIPE remove them all and end the process with the
// conventional status, 128 plus the signal number (130, 143, 129, 141).
// On Windows, Ctrl-C and Ctrl-Break end it with 130, the console closed,
// a log-off or a shut-down with 129.
#ifndef DORVA_PLATFORM_INTERRUPT_H_
#define DORVA_PLATFORM_INTERRUPT_H_

namespace dorva::platform {

// Installs the handlers. Call once, before the first temporary file.
// `message`, when given, is printed on standard error as the process ends
// on an interruption (not on SIGPIPE, whose reader has gone): on a
// terminal after clearing the line, so that a progress line does not
// remain. It must outlive the process.
void InstallInterruptCleanup(const char* message = nullptr);

// Keeps the handled signals pending (on Windows: the console's handler
// waiting) while alive, so that no interruption lands between creating (or
// renaming) a temporary file and telling the cleanup. A signal that another
// thread takes meanwhile is acted on when the last hold ends.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  // The signal mask to restore, where there is one.
  alignas(16) unsigned char saved_[128];
};

// Registers the path of a temporary file to remove on a signal. Returns its
// slot, or -1 when the path is too long or every slot is taken.
int RegisterTempFile(const char* path);
void ForgetTempFile(int slot);

}  // namespace dorva::platform

#endif  // DORVA_PLATFORM_INTERRUPT_H_
