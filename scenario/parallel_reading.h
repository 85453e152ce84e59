// parallel_reading.h: a regular scenario file read with its loans checked
// on several threads. A structural scan (loans_scan.h) finds the elements
// of the `loans` array, a window of the file at a time; while N threads
// read and check the window's blocks of elements with the ordinary reader,
// each straight into its place in the loan array, the next window is read
// from the file and scanned; the other sections are read after,
// as one text. Any fault, and any shape the scan does not plainly know,
// gives up: the caller then reads the file the ordinary way, which finds
// the first fault in file order and words it exactly as for one thread.
// Called by the loader, from one thread.
#ifndef DORVA_SCENARIO_PARALLEL_READING_H_
#define DORVA_SCENARIO_PARALLEL_READING_H_

#include <cstddef>

#include "platform/input_file.h"
#include "scenario/scenario.h"

namespace dorva::scenario {

// Reads the regular file `input` on `jobs` threads (jobs >= 2), scanning
// `window` bytes at a time (more for a longer element; 0 picks a size from
// the file's). True with
// `out` filled when the scenario is valid; false when it must be read the
// ordinary way (`out` is then left empty).
bool ReadInParallel(platform::InputFile& input, unsigned jobs, std::size_t window, Scenario& out);

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_PARALLEL_READING_H_
