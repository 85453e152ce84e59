// run_threads.h: how many threads a run may read and settle a payroll on.
// The command asks once, before it starts any; callable from any thread.
#ifndef DORVA_PLATFORM_RUN_THREADS_H_
#define DORVA_PLATFORM_RUN_THREADS_H_

namespace dorva::platform {

// The threads for a run that asked for `requested` (0: as many as there are
// cores).
unsigned RunThreads(unsigned requested);

}  // namespace dorva::platform

#endif  // DORVA_PLATFORM_RUN_THREADS_H_
