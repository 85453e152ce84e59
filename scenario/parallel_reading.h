// parallel_reading.h: a regular scenario file read with its loans checked
// on several threads, the calling one among them, with nothing of it read
// or done on one thread alone but the sections other than the loans. The
// file is cut into ranges; each thread reads ranges from the file and scans
// them (loans_scan.h), each from a guess at where its first element begins,
// kept only when the scan before it ends there (else that range is scanned
// again from there); then each thread reads the text of a block of loans
// from the file again and checks it with the element reader, straight into
// its block of the loan array, made by that thread. Any fault, and any shape
// the scan does not plainly know, gives up: the caller then reads the file
// the ordinary way, which finds the faults in file order and words them
// exactly as for one thread. Called by the loader, from one thread.
#ifndef DORVA_SCENARIO_PARALLEL_READING_H_
#define DORVA_SCENARIO_PARALLEL_READING_H_

#include <cstddef>

#include "platform/input_file.h"
#include "scenario/scenario.h"

namespace dorva::scenario {

// Reads the regular file `input` on `jobs` threads, cut into ranges of
// `window` bytes (0 picks a size from the file's and `jobs`). True with
// `out` filled when the scenario is valid; false when it must be read the
// ordinary way (`out` is then left empty).
bool ReadInParallel(platform::InputFile& input, unsigned jobs, std::size_t window, Scenario& out);

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_PARALLEL_READING_H_
