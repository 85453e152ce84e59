// The thread's block as thread-local storage of the library.
#include "host/thread_state.h"

namespace dorva::host {
namespace {

thread_local ThreadState this_thread_state;

}  // namespace

ThreadState& ThisThreadState() { return this_thread_state; }

void ForgetThisThreadState() {}

}  // namespace dorva::host
