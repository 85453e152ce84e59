#include "store/call_recorder.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "store/call_columns.h"

namespace dorva::store {
namespace {

// The tables a run writes, and after them the ones only the writer's
// thread reads: the calls' canonical form for the seal, one table a
// section (rows, trace, write-backs, facts: a text a call that has any,
// their bytes one after the other in the block), the trace blocks before
// compression (run_id, block, first_loan, loans, lines, bytes, text),
// which it compresses into kBlocks, and the explained calls' lines before
// compression (run_id, loan_position, lines, bytes, text), into
// kExplained.
enum RunTable : std::size_t {
  kCalls,
  kMoreRows,
  kBlocks,
  kExplained,
  kRunTables,
  kCanon = kRunTables,
  kRawBlocks = kCanon + 4,
  kRawExplained
};
constexpr std::size_t kExtraTables = 6;

// The tables of a run that explains loans; one that explains none opens
// the first three only (kExplained then stays empty).
std::span<const TableSpec> RunTableSpecs(bool explaining) {
  static const std::string calls = "call (" + CallColumnList() + ")";
  static const TableSpec specs[kRunTables] = {
      {calls.c_str(), CallColumnCount(), "recording the calls"},
      {"call_row (run_id, position, loan_position, concept, amount)", 5, "recording the rows"},
      {"trace_block (run_id, block, first_loan, loans, lines, bytes, data)", 7, "recording the trace"},
      {"explained_trace (run_id, loan_position, lines, bytes, data)", 5, "recording the explained loans"},
  };
  return std::span<const TableSpec>(specs).first(explaining ? kRunTables : kExplained);
}

// The rows of `raw`, of `ints` wholes and a text each, into `out` with
// the text compressed.
void Compress(const TableRows& raw, std::size_t ints, TableRows& out, std::string& compressed) {
  for (std::size_t k = 0; k + ints < raw.values(); k += ints + 1) {
    for (std::size_t c = 0; c < ints; ++c) out.Int(raw[k + c].v.i);
    EncodeTraceBlock(raw.text(raw[k + ints]), compressed);
    out.Blob(compressed);
  }
}

// On the writer's thread, each set before it is written: the canonical
// form of its calls hashed, its trace blocks compressed.
void Prepare(RunSeal& seal, std::vector<TableRows>& tables) {
  for (std::size_t k = 0; k < 4; ++k) {
    TableRows& section = tables[kCanon + k];
    if (section.empty()) continue;
    // Texts lie one after the other in the block: hashed at once.
    const std::string_view first = section.text(section[0]);
    const std::string_view last = section.text(section[section.values() - 1]);
    seal.AddSection(k, {first.data(), static_cast<std::size_t>(last.data() + last.size() - first.data())});
    section.Clear();
  }
  std::string compressed;
  Compress(tables[kRawBlocks], 6, tables[kBlocks], compressed);
  tables[kRawBlocks].Clear();
  if (!tables[kRawExplained].empty()) {
    Compress(tables[kRawExplained], 4, tables[kExplained], compressed);
    tables[kRawExplained].Clear();
  }
}

}  // namespace

std::unique_ptr<CallRecorder> CallRecorder::Open(SqlBackend& backend, std::int64_t run_id,
                                                 std::int64_t block_loans, std::vector<ExplainAsked> explain,
                                                 Failure& failure) {
  const std::span<const TableSpec> specs = RunTableSpecs(!explain.empty());
  auto sink = backend.OpenTables(specs, failure);
  if (!sink) return nullptr;
  std::unique_ptr<CallRecorder> r(new CallRecorder(run_id, block_loans));
  r->explain_ = std::move(explain);
  for (const ExplainAsked& a : r->explain_) r->explanations_.Asked(a.employee, a.loan);
  RunSeal* seal = &r->seal_;
  r->writer_ =
      std::make_unique<TableWriter>(std::move(sink), specs.size(), kRunTables + kExtraTables - specs.size(),
                                    [seal](std::vector<TableRows>& t) { Prepare(*seal, t); });
  return r;
}

bool CallRecorder::Record(const run::LoanOutcome& outcome) {
  const auto position = static_cast<std::int64_t>(outcome.loan);
  const std::int64_t lines = trace_.Add(position, outcome.trace);
  AppendCall(writer_->rows(kCalls), writer_->rows(kMoreRows), run_id_, rows_, lines, outcome);
  rows_ += static_cast<std::int64_t>(outcome.rows.size());
  trace_lines_ += lines;
  for (const run::PostedRow& row : outcome.rows) totals_.Add(row.concept_code(), row.amount);
  canon_.Call(outcome.loan, outcome.rows, outcome.trace, outcome.write_backs,
              outcome.has_facts ? &outcome.facts : nullptr,
              outcome.has_facts && outcome.final_installment ? &*outcome.final_installment : nullptr);
  if (outcome.explained && !explain_.empty()) Explained(position, outcome.explanation);
  if (trace_.full()) TakeBlock();
  if (writer_->full()) TakeCanon();
  return writer_->Filled();
}

// The calls' canonical form since the last set, to the set about to go.
void CallRecorder::TakeCanon() {
  const std::string* sections[] = {&canon_.rows, &canon_.trace, &canon_.write_backs, &canon_.facts};
  for (std::size_t k = 0; k < 4; ++k) {
    if (!sections[k]->empty()) writer_->rows(kCanon + k).Text(*sections[k]);
  }
  canon_.Clear();
}

// A loan explained on request: its lines in a block of their own (few
// loans are), hashed here.
void CallRecorder::Explained(std::int64_t loan, std::string_view lines) {
  TableRows& raw = writer_->rows(kRawExplained);
  std::string text(lines);
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  const auto count = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
  for (const std::int64_t v : {run_id_, loan, count, static_cast<std::int64_t>(text.size())}) raw.Int(v);
  raw.Text(text);
  explanations_.Call(static_cast<std::uint64_t>(loan), text);
}

void CallRecorder::TakeBlock() {
  const TraceBlocks::Block block = trace_.Take();
  TableRows& raw = writer_->rows(kRawBlocks);
  for (const std::int64_t v : {run_id_, block.number, block.first_loan, block.loans, block.lines,
                               static_cast<std::int64_t>(block.text.size())})
    raw.Int(v);
  raw.Text(block.text);
}

bool CallRecorder::Finish(Failure& failure) {
  if (!writer_) return true;
  if (!trace_.empty()) TakeBlock();
  TakeCanon();
  const bool written = writer_->Finish(failure);
  writer_.reset();
  sections_ = seal_.Finish();
  if (!explain_.empty()) explanations_digest_ = explanations_.Finish();
  return written;
}

}  // namespace dorva::store
