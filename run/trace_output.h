// trace_output.h: the trace file of a run: every call's trace lines, in
// scenario order, each ended by a line feed. An observer of the run, used
// on the thread that runs it.
#ifndef DORVA_RUN_TRACE_OUTPUT_H_
#define DORVA_RUN_TRACE_OUTPUT_H_

#include "platform/output_file.h"
#include "run/run_results.h"

namespace dorva::run {

class TraceOutput : public RunObserver {
 public:
  explicit TraceOutput(platform::OutputFile& out) : out_(out) {}

  void Settled(const LoanOutcome& outcome) override {
    if (!outcome.trace.empty()) out_.Write(outcome.trace);
  }
  void SettledBatch(const OutcomeBatch& batch) override {
    if (!batch.trace.empty()) out_.Write(batch.trace);
  }
  bool ok() const override { return out_.ok(); }

 private:
  platform::OutputFile& out_;
};

}  // namespace dorva::run

#endif  // DORVA_RUN_TRACE_OUTPUT_H_
