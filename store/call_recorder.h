// call_recorder.h: what a run leaves, written into a store as the calls
// hand it on: each call's row in `call` (its rows beyond the fourth in
// `call_row`), its trace lines gathered into compressed blocks of
// `trace_block`, the totals of each concept and the digests of the run's
// four sections for its seal. The calls are recorded on the thread that
// hands them on; the hashing, the compression and the writing are done on
// the table writer's thread beside them. Used by a settlement and by the
// migration that moves older runs, inside the backend's transaction.
#ifndef DORVA_STORE_CALL_RECORDER_H_
#define DORVA_STORE_CALL_RECORDER_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "run/run_results.h"
#include "store/concept_totals.h"
#include "store/record.h"
#include "store/seal.h"
#include "store/sql_backend.h"
#include "store/table_writer.h"
#include "store/trace_block.h"

namespace dorva::store {

class CallRecorder {
 public:
  // Opens the run's tables through `backend`; null with `failure`.
  // The trace in blocks of `block_loans` loans (a batch of the period's).
  // `explain`: the loans the run was asked to explain (none: the run was
  // not), the calls that explain them kept in `explained_trace`.
  static std::unique_ptr<CallRecorder> Open(SqlBackend& backend, std::int64_t run_id,
                                            std::int64_t block_loans, std::vector<ExplainAsked> explain,
                                            Failure& failure);

  // Keeps one call; calls in scenario order. False once the writer has
  // failed (Finish then says why).
  bool Record(const run::LoanOutcome& outcome);
  // Writes what is left and waits for the writer. False with its failure.
  bool Finish(Failure& failure);

  // After Finish: the run's figures.
  std::int64_t rows() const { return rows_; }
  std::int64_t trace_lines() const { return trace_lines_; }
  const RunSections& sections() const { return sections_; }
  // The digest of the explanations, for a run asked to explain loans;
  // else null.
  const Digest* explanations() const { return explain_.empty() ? nullptr : &explanations_digest_; }
  std::string totals() const { return totals_.Text(); }

 private:
  CallRecorder(std::int64_t run_id, std::int64_t block_loans) : run_id_(run_id), trace_(block_loans) {}
  void TakeBlock();
  void TakeCanon();
  void Explained(std::int64_t loan, std::string_view lines);

  std::int64_t run_id_;
  std::int64_t rows_ = 0, trace_lines_ = 0;
  TraceBlocks trace_;
  RunCanon canon_;        // of the calls since the last set, on the filling thread
  RunSeal seal_;          // on the writer's thread until Finish
  ConceptTotals totals_;  // on the filling thread
  RunSections sections_{};
  std::vector<ExplainAsked> explain_;
  ExplanationsDigest explanations_;  // on the filling thread
  Digest explanations_digest_{};
  std::unique_ptr<TableWriter> writer_;
};

}  // namespace dorva::store

#endif  // DORVA_STORE_CALL_RECORDER_H_
