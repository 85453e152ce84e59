#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/interrupt.h"

namespace dorva::platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Fixed storage, read by the handler: no allocation, no locks.
struct TempSlot {
  volatile std::sig_atomic_t active = 0;
  char path[4096 + 64] = {};
};
std::array<TempSlot, 8> slots;

// The mask of SignalsHeld keeps the handled signals off the holding thread
// only; another thread (a run's worker, a store's reader) may still take
// one. While any hold lasts, such a signal is noted here, and the last hold
// to end acts on it.
std::atomic<int> holds{0};

// What is said on an interruption, and its length.
const char* volatile message_text = nullptr;
volatile std::size_t message_size = 0;
volatile std::sig_atomic_t message_on_terminal = 0;

void Say(const char* text, std::size_t size) {
  if (::write(STDERR_FILENO, text, size) < 0) {
    // Nothing more can be done for a message that cannot be written.
  }
}
std::atomic<int> deferred{0};
static_assert(std::atomic<int>::is_always_lock_free, "usable in a signal handler");

[[noreturn]] void RemoveTempFilesAndExit(int sig) {
  for (TempSlot& s : slots) {
    if (s.active) ::unlink(s.path);
  }
  if (sig != SIGPIPE && message_text != nullptr) {
    static constexpr char kClearLine[] = "\r\033[K";
    if (message_on_terminal) Say(kClearLine, sizeof kClearLine - 1);
    Say(message_text, message_size);
  }
  ::_exit(128 + sig);
}

extern "C" void OnSignal(int sig) {
  if (holds.load() > 0) {
    deferred.store(sig);
    // Seen again after the note: a hold that ended meanwhile may have
    // looked for a note before there was one.
    if (holds.load() > 0) return;
  }
  RemoveTempFilesAndExit(sig);
}

sigset_t HandledSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kSignals) sigaddset(&set, sig);
  return set;
}

}  // namespace

void InstallInterruptCleanup(const char* message) {
  if (message != nullptr) {
    message_size = std::strlen(message);
    message_on_terminal = ::isatty(STDERR_FILENO) == 1 ? 1 : 0;
    message_text = message;
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sa.sa_mask = HandledSet();  // one handler at a time
  sa.sa_flags = 0;
  for (const int sig : kSignals) ::sigaction(sig, &sa, nullptr);
}

SignalsHeld::SignalsHeld() : saved_{} {
  static_assert(sizeof(sigset_t) <= sizeof saved_, "room for the signal mask");
  const sigset_t set = HandledSet();
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &set, &previous);
  std::memcpy(saved_, &previous, sizeof previous);
  holds.fetch_add(1);
}

SignalsHeld::~SignalsHeld() {
  if (holds.fetch_sub(1) == 1) {
    if (const int sig = deferred.load(); sig != 0) RemoveTempFilesAndExit(sig);
  }
  sigset_t previous;
  std::memcpy(&previous, saved_, sizeof previous);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

int RegisterTempFile(const char* path) {
  const std::size_t n = std::strlen(path);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    TempSlot& s = slots[i];
    if (s.active) continue;
    if (n >= sizeof s.path) return -1;
    std::memcpy(s.path, path, n + 1);
    s.active = 1;
    return static_cast<int>(i);
  }
  return -1;
}

void ForgetTempFile(int slot) {
  if (slot >= 0 && static_cast<std::size_t>(slot) < slots.size())
    slots[static_cast<std::size_t>(slot)].active = 0;
}

}  // namespace dorva::platform
