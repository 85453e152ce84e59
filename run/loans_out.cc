/*
 * Streams settled loans to the output file as scenario text, gathering them in piece_ until it
 * reaches 64 KiB; Finish must come last, since the tail is made from the final loan count.
 */
#include "run/loans_out.h"

#include "scenario/scenario_writer.h"

namespace dorva::run {

namespace {
// Bytes gathered before they go to the file.
constexpr std::size_t kPieceBytes = 1 << 16;
}  // namespace

LoansOut::LoansOut(const scenario::Scenario& setting, platform::OutputFile& out) : out_(out) {
  piece_ = scenario::ScenarioHead(setting);
}

void LoansOut::Settled(const LoanOutcome& outcome) {
  scenario::AppendLoan(piece_, loans_++, *outcome.after);
  if (piece_.size() >= kPieceBytes) {
    out_.Write(piece_);
    piece_.clear();
  }
}

void LoansOut::SettledBatch(const OutcomeBatch& batch) {
  if (!batch.loans_text_made) {
    RunObserver::SettledBatch(batch);
    return;
  }
  // Text still gathered, the head included, has to go out before the batch's own text to keep
  // scenario order.
  if (!piece_.empty()) {
    out_.Write(piece_);
    piece_.clear();
  }
  out_.Write(batch.loans_text);
  loans_ += batch.outcomes.size();
}

void LoansOut::Finish() {
  piece_ += scenario::ScenarioTail(loans_);
  out_.Write(piece_);
  piece_.clear();
}

}  // namespace dorva::run
