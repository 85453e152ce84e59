#include "run/payroll_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "dorva/dorva.h"
#include "dorva/field_codec.hpp"
#include "run/balance_index.h"
#include "run/progress.h"
#include "run/results_csv.h"
#include "scenario/scenario_writer.h"
#include "standin/balance_book.h"
#include "standin/binding.h"
#include "standin/concept_file.h"
#include "standin/results_queue.h"
#include "standin/thread_records.h"
#include "standin/trace_file.h"
#include "standin/variable_registry.h"

namespace dorva::run {
namespace {

using Clock = std::chrono::steady_clock;

// Loans settled between two looks at the clock and two rounds of the
// observers.
constexpr std::size_t kBatch = 1024;

std::string_view CapitalConcept(const scenario::LoanImage& loan) {
  return codec::LoadText(loan.cmp.data() + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH);
}
std::string_view LoanNumber(const scenario::LoanImage& loan) {
  return codec::LoadText(loan.msp.data() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH);
}

// The trace lines of a batch, one text, each line ended by a line feed.
class BatchTrace : public standin::TraceSink {
 public:
  void WriteLine(std::string_view line) override {
    text.append(line);
    text.push_back('\n');
  }
  std::string text;
};

// What one call left, kept until its batch is handed on: where its rows,
// trace and write-backs start in the batch's arrays.
struct CallMarks {
  std::size_t rows_end;
  std::size_t trace_end;
  std::size_t write_backs_end;
  dorva_call_facts facts;  // size 0: none reported
};

// The fields the module may write back into the loan record, compared
// before and after the call.
void NoteWriteBacks(const unsigned char* before, const unsigned char* after,
                    std::vector<scenario::WriteBack>& out) {
  if (std::memcmp(before + DORVA_MSP_F_ULT_INT, after + DORVA_MSP_F_ULT_INT, 4) != 0) {
    out.push_back({"F_Ult_Int", scenario::DateText(codec::LoadDate(before + DORVA_MSP_F_ULT_INT)),
                   scenario::DateText(codec::LoadDate(after + DORVA_MSP_F_ULT_INT))});
  }
  if (std::memcmp(before + DORVA_MSP_PER_I, after + DORVA_MSP_PER_I, 4) != 0) {
    out.push_back({"Per_I", std::to_string(codec::LoadWhole(before + DORVA_MSP_PER_I)),
                   std::to_string(codec::LoadWhole(after + DORVA_MSP_PER_I))});
  }
}

// A batch of loans settled together, and what their calls left.
struct Batch {
  std::size_t first = 0;
  std::size_t last = 0;
  std::vector<scenario::PostedRow> rows;
  std::vector<scenario::WriteBack> write_backs;
  std::vector<CallMarks> marks;
  BatchTrace trace;
  // With the results CSV made on the worker: its lines, and where each
  // call's end.
  std::string csv;
  std::vector<std::size_t> csv_ends;
};

// Writes back the bytes of a record that the call changed, and no other:
// a loan record is never written while another thread may read it (the
// balance index reads other loans' keys).
void CopyChanged(unsigned char* loan, const unsigned char* record, std::size_t size) {
  if (std::memcmp(loan, record, size) == 0) return;
  for (std::size_t i = 0; i < size; ++i) {
    if (loan[i] != record[i]) loan[i] = record[i];
  }
}

// Settles the loans [b.first, b.last) of `s` on the calling thread, through
// its records and the results queue `queue`, whose rows it takes after each
// call.
//
// With `traced_left`, the trace sink is taken off once that many calls have
// written lines (each such call counts one down).
void SettleBatch(scenario::Scenario& s, Batch& b, standin::ThreadRecords& records,
                 standin::ResultsQueue& queue, std::size_t* traced_left = nullptr) {
  b.rows.clear();
  b.write_backs.clear();
  b.trace.text.clear();
  b.marks.clear();
  for (std::size_t i = b.first; i < b.last; ++i) {
    scenario::LoanImage& loan = s.loans[i];
    std::memcpy(records.msp.data(), loan.msp.data(), DORVA_MSP_SIZE);
    std::memcpy(records.cmp.data(), loan.cmp.data(), DORVA_CMP_SIZE);
    std::memcpy(records.cpr.data(), s.cpr.data(), DORVA_CPR_SIZE);
    std::memcpy(records.tnm.data(), s.tnm.data(), DORVA_TNM_SIZE);
    standin::SetCurrentBalance(CapitalConcept(loan), LoanNumber(loan), loan.balance);
    standin::ResetCallFacts();
    DORVA();
    for (std::size_t r = 0; r < queue.size(); ++r) {
      scenario::PostedRow row;
      row.amount = queue.Valor(r);
      row.length = static_cast<std::uint8_t>(queue.Cpto(r).copy(row.code.data(), row.code.size()));
      b.rows.push_back(row);
    }
    queue.Clear();
    // The module writes F_Ult_Int and Per_I back into the loan record.
    NoteWriteBacks(loan.msp.data(), records.msp.data(), b.write_backs);
    CopyChanged(loan.msp.data(), records.msp.data(), DORVA_MSP_SIZE);
    CopyChanged(loan.cmp.data(), records.cmp.data(), DORVA_CMP_SIZE);
    const std::size_t trace_before = b.marks.empty() ? 0 : b.marks.back().trace_end;
    if (traced_left != nullptr && *traced_left > 0 && b.trace.text.size() != trace_before &&
        --*traced_left == 0)
      records.rru.set_sink(nullptr);
    b.marks.push_back({b.rows.size(), b.trace.text.size(), b.write_backs.size(), standin::LastCallFacts()});
  }
}

// The trace lines handed on: those of the first `kept` calls that write any.
struct TraceBudget {
  std::size_t kept;
  std::size_t handed = 0;
};

// The outcome of call k of the batch, `from` being the marks of the call
// before it.
scenario::LoanOutcome Outcome(const scenario::Scenario& s, const Batch& b, std::size_t k,
                              const CallMarks& from) {
  const CallMarks& to = b.marks[k];
  scenario::LoanOutcome outcome;
  outcome.loan = b.first + k;
  outcome.after = &s.loans[b.first + k];
  outcome.rows = std::span(b.rows).subspan(from.rows_end, to.rows_end - from.rows_end);
  outcome.trace = std::string_view(b.trace.text).substr(from.trace_end, to.trace_end - from.trace_end);
  outcome.write_backs =
      std::span(b.write_backs).subspan(from.write_backs_end, to.write_backs_end - from.write_backs_end);
  outcome.has_facts = to.facts.size != 0;
  outcome.facts = to.facts;
  return outcome;
}

// Makes the batch's lines of the results CSV, on the worker that settled it.
void MakeCsvLines(const scenario::Scenario& s, Batch& b) {
  b.csv.clear();
  b.csv_ends.clear();
  CallMarks from{0, 0, 0, {}};
  for (std::size_t k = 0; k < b.marks.size(); ++k) {
    AppendCsvLines(Outcome(s, b, k, from), b.csv);
    b.csv_ends.push_back(b.csv.size());
    from = b.marks[k];
  }
}

// Hands the outcome of each call of the batch to `observer`, in order.
void HandOn(const scenario::Scenario& s, const Batch& b, TraceBudget& budget,
            scenario::RunObserver& observer) {
  CallMarks from{0, 0, 0, {}};
  const bool csv = b.csv_ends.size() == b.marks.size() && !b.marks.empty();
  for (std::size_t k = 0; k < b.marks.size(); ++k) {
    scenario::LoanOutcome outcome = Outcome(s, b, k, from);
    if (!outcome.trace.empty() && budget.handed++ >= budget.kept) outcome.trace = {};
    if (csv) {
      const std::size_t begin = k == 0 ? 0 : b.csv_ends[k - 1];
      outcome.csv_lines_made = true;
      outcome.csv_lines = std::string_view(b.csv).substr(begin, b.csv_ends[k] - begin);
    }
    observer.Settled(outcome);
    from = b.marks[k];
  }
}

// Frees the stand-in's state of a worker thread before the thread returns,
// rather than leaving it to the thread's exit.
struct ThreadStateRelease {
  ThreadStateRelease() = default;
  ThreadStateRelease(const ThreadStateRelease&) = delete;
  ThreadStateRelease& operator=(const ThreadStateRelease&) = delete;
  ~ThreadStateRelease() { standin::ReleaseThreadState(); }
};

// A worker thread's own results queue, put in the thread's records (binding
// version 2) for as long as the worker runs.
class OwnQueue {
 public:
  explicit OwnQueue(standin::ThreadRecords& records) : records_(records) {
    records_.view.queue_buffer = queue_.buffer();
    records_.view.queue = &queue_;
  }
  ~OwnQueue() {
    records_.view.queue_buffer = nullptr;
    records_.view.queue = nullptr;
    records_.rru.set_sink(nullptr);
    standin::ClearCurrentBalance();
  }
  OwnQueue(const OwnQueue&) = delete;
  OwnQueue& operator=(const OwnQueue&) = delete;
  standin::ResultsQueue& queue() { return queue_; }

 private:
  standin::ThreadRecords& records_;
  standin::ResultsQueue queue_;
};

// Settles every batch on `jobs` worker threads while the calling thread
// hands the batches on in scenario order. A call keeps no state, so which
// thread settles a loan changes nothing of its outcome. Workers run at
// most a ring of batches ahead of the observers.
void SettleOnWorkers(scenario::Scenario& s, const RunSettings& settings, unsigned jobs,
                     scenario::RunObserver& observer, RunFigures& figures, Progress& progress) {
  const std::size_t batches = (s.loans.size() + kBatch - 1) / kBatch;
  // N threads in all: the calling thread, which hands the batches on, and
  // N - 1 workers.
  const auto workers = static_cast<unsigned>(std::min<std::size_t>(jobs - 1, batches));
  enum class State { kFree, kBusy, kReady };
  struct Slot {
    Batch batch;
    State state = State::kFree;
    std::size_t turn = 0;  // the batch whose turn it is to go into the slot
  };
  std::vector<Slot> ring(2 * static_cast<std::size_t>(workers) + 2);
  for (std::size_t i = 0; i < ring.size(); ++i) ring[i].turn = i;
  std::mutex m;
  std::condition_variable changed;
  std::size_t next = 0;  // the next batch a worker takes
  bool stop = false;

  const auto work = [&] {
    const ThreadStateRelease release;
    standin::ThreadRecords& records = standin::CurrentThreadRecords();
    OwnQueue own(records);
    for (;;) {
      std::unique_lock lock(m);
      if (stop || next == batches) return;
      const std::size_t b = next++;
      Slot& slot = ring[b % ring.size()];
      changed.wait(lock, [&] { return stop || (slot.state == State::kFree && slot.turn == b); });
      if (stop) return;
      slot.state = State::kBusy;
      lock.unlock();
      slot.batch.first = b * kBatch;
      slot.batch.last = std::min(s.loans.size(), slot.batch.first + kBatch);
      records.rru.set_sink(settings.keep_trace && settings.traced_calls_kept > 0 ? &slot.batch.trace
                                                                                 : nullptr);
      SettleBatch(s, slot.batch, records, own.queue());
      if (settings.csv_on_workers) MakeCsvLines(s, slot.batch);
      lock.lock();
      slot.state = State::kReady;
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (unsigned t = 0; t < workers; ++t) threads.emplace_back(work);

  TraceBudget budget{settings.traced_calls_kept};
  const Clock::time_point start = Clock::now();
  for (std::size_t b = 0; b < batches; ++b) {
    Slot& slot = ring[b % ring.size()];
    {
      std::unique_lock lock(m);
      changed.wait(lock, [&] { return slot.state == State::kReady; });
    }
    const Clock::time_point t0 = Clock::now();
    HandOn(s, slot.batch, budget, observer);
    figures.observer_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    figures.calls += slot.batch.last - slot.batch.first;
    figures.rows += slot.batch.rows.size();
    progress.Update(slot.batch.last);
    const bool go_on = observer.ok();
    {
      const std::lock_guard lock(m);
      slot.state = State::kFree;
      slot.turn = b + ring.size();
      if (!go_on) stop = true;
    }
    changed.notify_all();
    if (!go_on) break;
  }
  for (std::thread& t : threads) t.join();
  // The calls as the observers waited for them: the whole, less their own time.
  figures.call_seconds +=
      std::chrono::duration<double>(Clock::now() - start).count() - figures.observer_seconds;
}

// Restores the stand-in host to its idle state however the run ends.
struct HostReset {
  ~HostReset() {
    standin::CurrentThreadRecords().rru.set_sink(nullptr);
    standin::SetBalanceFallback(nullptr);
    standin::ClearCurrentBalance();
    standin::TheResultsQueue().Clear();
  }
};

}  // namespace

bool RunPayroll(scenario::Scenario& s, const RunSettings& settings, scenario::RunObserver& observer,
                RunFigures& figures, std::string& error) {
  if (dorva_set_host_v2(standin::BindingV2()) != DORVA_OK) {
    error = "the loan-deduction module refused the host binding";
    return false;
  }
  standin::VariableRegistry& variables = standin::TheVariables();
  variables.Clear();
  for (const scenario::Variable& v : s.variables) {
    if (!variables.Add(v.name, v.concept_code, v.value)) {
      error = "variable " + v.name + " for concept " + v.concept_code + " is given twice";
      return false;
    }
  }
  standin::SetConceptCodes(s.concepts);

  HostReset reset;
  BalanceIndex balances(s.loans);
  standin::SetBalanceFallback([&balances](std::string_view concept_code, std::string_view loan) {
    return balances.Find(concept_code, loan);
  });
  Progress progress(s.loans.size());
  if (settings.jobs > 1 && s.loans.size() > kBatch) {
    SettleOnWorkers(s, settings, settings.jobs, observer, figures, progress);
    progress.Finish();
    return true;
  }

  standin::ThreadRecords& records = standin::CurrentThreadRecords();
  Batch batch;
  std::size_t traced_left = settings.traced_calls_kept;
  TraceBudget budget{settings.traced_calls_kept};
  records.rru.set_sink(settings.keep_trace && traced_left > 0 ? &batch.trace : nullptr);
  standin::ResultsQueue& queue = standin::TheResultsQueue();
  queue.Clear();
  batch.rows.reserve(kBatch * 4);
  batch.marks.reserve(kBatch);

  for (std::size_t first = 0; first < s.loans.size() && observer.ok(); first += kBatch) {
    batch.first = first;
    batch.last = std::min(s.loans.size(), first + kBatch);
    const Clock::time_point t0 = Clock::now();
    SettleBatch(s, batch, records, queue, &traced_left);
    const Clock::time_point t1 = Clock::now();
    HandOn(s, batch, budget, observer);
    const Clock::time_point t2 = Clock::now();
    figures.calls += batch.last - batch.first;
    figures.rows += batch.rows.size();
    figures.call_seconds += std::chrono::duration<double>(t1 - t0).count();
    figures.observer_seconds += std::chrono::duration<double>(t2 - t1).count();
    progress.Update(batch.last);
  }
  progress.Finish();
  return true;
}

}  // namespace dorva::run
