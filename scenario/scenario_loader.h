// scenario_loader.h: reads and checks a scenario file straight into the
// loan array: a large regular file by its elements, on as many threads as
// asked (parallel_reading.h), any other in one streaming pass. A scenario is
// taken whole or refused whole: on a fault nothing of it is kept, and the
// error names the file, the place in it and what is wrong with it, for
// every fault in the data up to a limit (scenario_parser.h).
// Called by the commands, from one thread.
#ifndef DORVA_SCENARIO_LOADER_H_
#define DORVA_SCENARIO_LOADER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scenario/scenario.h"

namespace dorva::scenario {

// Parses the scenario held in `json`. `file_name` is only used in messages.
// On failure `out` is left empty and `error` holds a line for each fault,
// such as `scenario.json:12:20: loans[3].MSP.F_Ult_Int: not a real date:
// "2026-02-30" (employee E1003, loan L-7)` (the first kKeptFaults, then
// `scenario.json: and 5 more errors (25 in all)`), malformed JSON, which
// stops the reading, last. Never throws; safe on
// any bytes.
bool ParseScenario(std::string_view json, std::string_view file_name, Scenario& out, std::string& error);

// Reads the scenario file at `path`. A regular file is read a few MiB ahead
// of the parser and never held in memory whole; anything else (a pipe, a
// device) is read the same way as it comes, at most
// LoadOptions::stream_limit_bytes of it, and refused at its first invalid
// byte without being read further. Errors as ParseScenario, plus a file
// that cannot be read or a stream longer than the limit.
bool LoadScenarioFile(const std::string& path, Scenario& out, std::string& error);

struct LoadOptions {
  // Threads that read and check the loans; 1 reads on the calling thread
  // alone. The outcome, and every message, is the same for every number.
  unsigned jobs = 1;
  // Files smaller than this are read the ordinary way, on the calling
  // thread alone; larger ones by their elements (parallel_reading.h), on
  // `jobs` threads.
  std::size_t parallel_from_bytes = std::size_t{4} << 20;
  // The parallel reading cuts the file into ranges of this many bytes,
  // each scanned by one thread. 0: a quarter of the file's share of each
  // thread, from 1 to 32 MiB.
  std::size_t window_bytes = 0;
  // The most read from anything that is not a regular file: above the
  // largest payroll supported (a scenario of a million loans is about
  // 440 MB), below what would exhaust a machine's memory or disk.
  // 64 bits on every platform: a 32-bit build takes what it can hold.
  std::uint64_t stream_limit_bytes = kDefaultStreamLimit;
  static constexpr std::uint64_t kDefaultStreamLimit = std::uint64_t{2} << 30;
};

// As above, a regular file's loans read and checked on `options.jobs`
// threads.
bool LoadScenarioFile(const std::string& path, const LoadOptions& options, Scenario& out, std::string& error);

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_LOADER_H_
