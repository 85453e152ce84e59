// trace_steps.h: the trace lines of one call read back as labelled steps.
// Each line the module writes has a known shape, a run of fixed labels
// each followed by a value; this file holds the one table of those shapes,
// with the step each line belongs to and each value's name explained in
// words. Used by the run report and dorva explain; pure, callable from any thread.
#ifndef DORVA_EXPLAIN_TRACE_STEPS_H_
#define DORVA_EXPLAIN_TRACE_STEPS_H_

#include <string_view>
#include <vector>

namespace dorva::explain {

// The steps of a call, in the order the module takes them.
enum class CallStep { kDueControl, kMethodChoice, kInterest, kCapital };

std::string_view StepName(CallStep step);

struct TraceValue {
  std::string_view name;     // the module's name ("SldTtl")
  std::string_view value;    // as the line shows it; a view into the line
  std::string_view meaning;  // the name in words
};

struct TraceStep {
  CallStep step;
  std::string_view title;  // what the line records
  std::vector<TraceValue> values;
};

// What the caller knows of the loan whose line it reads: its employee code
// and loan number as the record holds them (empty: not known).
struct KnownValues {
  std::string_view employee;
  std::string_view loan;
};

// Reads one line (trailing spaces ignored) into `out`. False when the line
// has none of the known shapes; `out` is then unspecified.
bool ReadTraceLine(std::string_view line, const KnownValues& known, TraceStep& out);
inline bool ReadTraceLine(std::string_view line, TraceStep& out) { return ReadTraceLine(line, {}, out); }

}  // namespace dorva::explain

#endif  // DORVA_EXPLAIN_TRACE_STEPS_H_
