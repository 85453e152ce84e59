#include "run/payroll_run.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "dorva/dorva.h"
#include "dorva/field_codec.hpp"
#include "run/final_installment.h"
#include "run/progress.h"
#include "run/results_csv.h"
#include "run/scenario_loans.h"
#include "scenario/loan_names.h"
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

// A run of more loans than this settles them on workers, when asked to.
constexpr std::size_t kWorkersFrom = 1024;

std::string_view CapitalConcept(const scenario::LoanImage& loan) {
  return codec::LoadText(loan.cmp.data() + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH);
}
// The loan number as the record holds it, trailing spaces kept.
std::string_view LoanField(const scenario::LoanImage& loan) {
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

// Where what one call left ends in the batch's arrays and texts.
struct CallMarks {
  std::uint32_t rows_end;
  std::uint32_t write_backs_end;
  std::size_t trace_end;
  std::size_t csv_end;
};

// The fields the module may write back into the loan record (the only
// ones it writes), kept before the call and compared after it.
struct WrittenFields {
  std::array<unsigned char, 4> f_ult_int;
  std::array<unsigned char, 4> per_i;

  explicit WrittenFields(const unsigned char* msp) {
    std::memcpy(f_ult_int.data(), msp + DORVA_MSP_F_ULT_INT, 4);
    std::memcpy(per_i.data(), msp + DORVA_MSP_PER_I, 4);
  }
  // Puts the fields back as they were before the call.
  void Restore(unsigned char* msp) const {
    std::memcpy(msp + DORVA_MSP_F_ULT_INT, f_ult_int.data(), 4);
    std::memcpy(msp + DORVA_MSP_PER_I, per_i.data(), 4);
  }
  void NoteChanges(const unsigned char* after, std::vector<WriteBack>& out) const {
    if (std::memcmp(f_ult_int.data(), after + DORVA_MSP_F_ULT_INT, 4) != 0) {
      out.push_back({"F_Ult_Int", scenario::DateText(codec::LoadDate(f_ult_int.data())),
                     scenario::DateText(codec::LoadDate(after + DORVA_MSP_F_ULT_INT))});
    }
    if (std::memcmp(per_i.data(), after + DORVA_MSP_PER_I, 4) != 0) {
      out.push_back({"Per_I", std::to_string(codec::LoadWhole(per_i.data())),
                     std::to_string(codec::LoadWhole(after + DORVA_MSP_PER_I))});
    }
  }
};

// A batch of loans settled together, and what their calls left.
struct Batch {
  LoanBatch loans;
  std::vector<PostedRow> rows;
  std::vector<WriteBack> write_backs;
  std::vector<CallMarks> marks;
  BatchTrace trace;
  // With the results CSV made on the worker: its lines.
  bool csv_made = false;
  std::string csv;
  // With the loans-out text made on the worker: the batch's loans in it.
  bool loans_text_made = false;
  std::string loans_text;
  // With a page's piece made on the worker: the piece, kept from batch to
  // batch for the page to fill again.
  bool page_piece_made = false;
  std::unique_ptr<BatchPiece> page_piece;
  // The trace lines of the calls explained on request, one text, and for
  // each such call its outcome's index and the end of its lines in it.
  BatchTrace explanations;
  std::vector<std::pair<std::size_t, std::size_t>> explained;
  // Each call's outcome, pointing into the arrays above once the batch is
  // settled (FinishOutcomes).
  std::vector<LoanOutcome> outcomes;
};

// The thread's MSP and CMP records pointed at the loan being settled, so
// that the module reads it and writes its two fields in place, with no
// copy in or out (the balance index may read other bytes of the loan on
// another thread meanwhile: the module writes no others); the thread's own
// records put back at the end.
class LoansInPlace {
 public:
  explicit LoansInPlace(standin::ThreadRecords& records) : records_(records) {}
  ~LoansInPlace() {
    records_.view.records.msp = records_.msp.data();
    records_.view.records.cmp = records_.cmp.data();
  }
  LoansInPlace(const LoansInPlace&) = delete;
  LoansInPlace& operator=(const LoansInPlace&) = delete;
  void Settle(scenario::LoanImage& loan) {
    records_.view.records.msp = loan.msp.data();
    records_.view.records.cmp = loan.cmp.data();
  }

 private:
  standin::ThreadRecords& records_;
};

// What the thread that settles a batch also makes of it, and how.
struct Made {
  bool csv = false;                                     // the lines of the results CSV
  bool loans_text = false;                              // the loans as the loans-out file shows them
  bool final_installment = false;                       // the host's final-installment rule applied
  scenario::PlausibilityCheck* plausibility = nullptr;  // the loans' findings
  const std::vector<ExplainChoice>* explain = nullptr;  // the loans whose trace is turned on
};

bool Chosen(const std::vector<ExplainChoice>& choices, const scenario::LoanImage& loan) {
  const std::string_view employee = scenario::EmployeeCode(loan);
  for (const ExplainChoice& c : choices) {
    if (c.employee == employee && (c.loan.empty() || c.loan == scenario::LoanNumber(loan))) return true;
    // An employee code that holds a '/' itself, given whole.
    if (!c.loan.empty() && employee.size() == c.employee.size() + 1 + c.loan.size() &&
        employee.starts_with(c.employee) && employee[c.employee.size()] == '/' &&
        employee.ends_with(c.loan)) {
      return true;
    }
  }
  return false;
}

// The call of a loan explained on request made once more, its trace
// switches on, for the explanation alone: its lines go to `out`; its rows,
// write-backs and facts are dropped and the loan record is left as the
// first call left it, so that the run's results and the data's own trace
// are those of the first call. `before`: the record's written fields before
// that call; `lowered`: the installment it used, if the final-installment
// rule lowered it.
void ExplainCall(scenario::LoanImage& loan, const WrittenFields& before,
                 const std::optional<FinalInstallment>& lowered, standin::ThreadRecords& records,
                 standin::ResultsQueue& queue, BatchTrace& out) {
  const WrittenFields after(loan.msp.data());
  unsigned char* cuota = loan.msp.data() + DORVA_MSP_CUOTA;
  const double given = codec::LoadReal(cuota);
  before.Restore(loan.msp.data());
  if (lowered) codec::StoreReal(cuota, lowered->used);
  standin::TraceSink* const sink = records.rru.sink();
  records.rru.set_sink(&out);
  standin::SetCurrentBalance(CapitalConcept(loan), LoanField(loan), loan.balance);
  standin::SetCallTraced(true);
  standin::ResetCallFacts();
  DORVA();
  standin::SetCallTraced(false);
  records.rru.set_sink(sink);
  queue.Clear();
  codec::StoreReal(cuota, given);
  after.Restore(loan.msp.data());
}

// Settles the loans of `b` on the calling thread, in the period and payroll
// type of `setting`, through its records and the results queue `queue`,
// whose rows it takes after each call; makes what `made` asks of each call
// while its loan and rows are at hand.
//
// With `traced_left`, the trace sink is taken off once that many calls have
// written lines (each such call counts one down).
void SettleBatch(const scenario::Scenario& setting, Batch& b, standin::ThreadRecords& records,
                 standin::ResultsQueue& queue, Made made, std::size_t* traced_left = nullptr) {
  b.rows.clear();
  b.write_backs.clear();
  b.trace.text.clear();
  b.marks.clear();
  b.outcomes.clear();
  b.csv.clear();
  b.csv_made = made.csv;
  b.loans_text.clear();
  b.loans_text_made = made.loans_text;
  b.page_piece_made = false;
  b.explanations.text.clear();
  b.explained.clear();
  // The module only reads the period and payroll type.
  std::memcpy(records.cpr.data(), setting.cpr.data(), DORVA_CPR_SIZE);
  std::memcpy(records.tnm.data(), setting.tnm.data(), DORVA_TNM_SIZE);
  LoansInPlace in_place(records);
  for (scenario::LoanImage& loan : b.loans.loans) {
    in_place.Settle(loan);
    const WrittenFields before(loan.msp.data());
    const CallMarks from = b.marks.empty() ? CallMarks{0, 0, 0, 0} : b.marks.back();
    standin::SetCurrentBalance(CapitalConcept(loan), LoanField(loan), loan.balance);
    standin::ResetCallFacts();
    DORVA();
    std::optional<FinalInstallment> lowered;
    if (made.final_installment && DeductsBeyondBalance(standin::LastCallFacts(), loan.balance)) {
      unsigned char* cuota = loan.msp.data() + DORVA_MSP_CUOTA;
      const double given = codec::LoadReal(cuota);
      lowered = ApplyFinalInstallment(standin::LastCallFacts(), given, loan.balance, [&](double installment) {
        queue.Clear();
        before.Restore(loan.msp.data());
        b.trace.text.resize(from.trace_end);
        codec::StoreReal(cuota, installment);
        standin::ResetCallFacts();
        DORVA();
        return standin::LastCallFacts();
      });
      // The loan record keeps the payroll's installment.
      codec::StoreReal(cuota, given);
    }
    for (std::size_t r = 0; r < queue.size(); ++r) {
      PostedRow row;
      row.amount = queue.Valor(r);
      row.length = static_cast<std::uint8_t>(queue.Cpto(r).copy(row.code.data(), row.code.size()));
      b.rows.push_back(row);
    }
    queue.Clear();
    before.NoteChanges(loan.msp.data(), b.write_backs);
    if (traced_left != nullptr && *traced_left > 0 && b.trace.text.size() != from.trace_end &&
        --*traced_left == 0)
      records.rru.set_sink(nullptr);
    const dorva_call_facts facts = standin::LastCallFacts();
    const bool explained = made.explain != nullptr && Chosen(*made.explain, loan);
    if (explained) {
      ExplainCall(loan, before, lowered, records, queue, b.explanations);
      b.explained.emplace_back(b.outcomes.size(), b.explanations.text.size());
    }
    LoanOutcome& outcome = b.outcomes.emplace_back();
    outcome.loan = b.loans.first + b.outcomes.size() - 1;
    outcome.after = &loan;
    outcome.has_facts = facts.size != 0;
    outcome.facts = facts;
    outcome.final_installment = lowered;
    outcome.explained = explained;
    if (made.csv) {
      outcome.rows = std::span(b.rows).subspan(from.rows_end);
      AppendCsvLines(outcome, b.csv);
    }
    if (made.loans_text) scenario::AppendLoan(b.loans_text, outcome.loan, loan);
    if (made.plausibility != nullptr) {
      made.plausibility->CheckLoan(outcome.loan, loan,
                                   {!outcome.has_facts || facts.due != 0, b.rows.size() > from.rows_end});
    }
    b.marks.push_back({static_cast<std::uint32_t>(b.rows.size()),
                       static_cast<std::uint32_t>(b.write_backs.size()), b.trace.text.size(), b.csv.size()});
  }
}

// The trace lines handed on: those of the first `kept` calls that write any.
struct TraceBudget {
  std::size_t kept;
  std::size_t handed = 0;
};

// Points each outcome of the settled batch at its rows, trace, write-backs
// and lines, once the arrays no longer move.
void FinishOutcomes(Batch& b) {
  CallMarks from{0, 0, 0, 0};
  for (std::size_t k = 0; k < b.outcomes.size(); ++k) {
    const CallMarks& to = b.marks[k];
    LoanOutcome& outcome = b.outcomes[k];
    outcome.rows = std::span(b.rows).subspan(from.rows_end, to.rows_end - from.rows_end);
    outcome.trace = std::string_view(b.trace.text).substr(from.trace_end, to.trace_end - from.trace_end);
    outcome.write_backs =
        std::span(b.write_backs).subspan(from.write_backs_end, to.write_backs_end - from.write_backs_end);
    if (b.csv_made) {
      outcome.csv_lines_made = true;
      outcome.csv_lines = std::string_view(b.csv).substr(from.csv_end, to.csv_end - from.csv_end);
    }
    from = to;
  }
  std::size_t explained_from = 0;
  for (const auto& [k, end] : b.explained) {
    b.outcomes[k].explanation =
        std::string_view(b.explanations.text).substr(explained_from, end - explained_from);
    explained_from = end;
  }
}

// Hands the outcomes of the batch to `observer`, in order, the trace of
// calls past the budget left out.
void HandOn(Batch& b, TraceBudget& budget, RunObserver& observer) {
  OutcomeBatch handed{b.outcomes,
                      b.csv_made,
                      b.csv,
                      b.trace.text,
                      b.loans_text_made,
                      b.loans_text,
                      b.page_piece_made ? b.page_piece.get() : nullptr};
  if (budget.kept != SIZE_MAX && !b.trace.text.empty()) {
    // The calls kept come first: the trace handed on is a prefix of the batch's.
    std::size_t kept_end = 0;
    for (LoanOutcome& outcome : b.outcomes) {
      if (outcome.trace.empty()) continue;
      if (budget.handed++ >= budget.kept) {
        outcome.trace = {};
      } else {
        kept_end =
            static_cast<std::size_t>(outcome.trace.data() - b.trace.text.data()) + outcome.trace.size();
      }
    }
    handed.trace = handed.trace.substr(0, kept_end);
  }
  observer.SettledBatch(handed);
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

// A worker's batches: what it settled stays in them until handed on.
constexpr std::size_t kOwnBatches = 3;
struct alignas(128) Own {
  std::array<Batch, kOwnBatches> batches;
  std::array<bool, kOwnBatches> in_use{};
  std::size_t free = kOwnBatches;
};

}  // namespace

// The threads of RunWorkers, each waiting for the next run that takes it,
// and the batches each settles into.
struct RunWorkers::State {
  std::mutex m;
  std::condition_variable begin;  // a run begins, or the workers end
  std::condition_variable end;    // the last worker of a run is done
  std::size_t runs = 0;           // runs begun
  unsigned wanted = 0;            // the run takes threads 0 to wanted - 1
  unsigned busy = 0;              // of those, still at work
  bool quit = false;
  const std::function<void(unsigned)>* work = nullptr;
  std::vector<Own> own;
  std::vector<std::thread> threads;

  // Runs work(t) on threads t = 0 to n - 1, until Wait; a thread is
  // started when a run first takes it (one that starts now sees this run
  // begun once it may look).
  void Begin(unsigned n, const std::function<void(unsigned)>& w) {
    const std::lock_guard lock(m);
    while (threads.size() < n) {
      const auto t = static_cast<unsigned>(threads.size());
      threads.emplace_back([this, t] { Serve(t); });
    }
    work = &w;
    wanted = n;
    busy = n;
    ++runs;
    begin.notify_all();
  }
  void Wait() {
    std::unique_lock lock(m);
    end.wait(lock, [this] { return busy == 0; });
  }
  void Serve(unsigned t) {
    std::size_t seen = 0;
    std::unique_lock lock(m);
    for (;;) {
      begin.wait(lock, [&] { return quit || runs != seen; });
      if (quit) return;
      seen = runs;
      if (t >= wanted) continue;
      const std::function<void(unsigned)>& w = *work;
      lock.unlock();
      w(t);
      lock.lock();
      if (--busy == 0) end.notify_all();
    }
  }
};

RunWorkers::RunWorkers(unsigned count) : count_(count), state_(std::make_unique<State>()) {
  state_->own = std::vector<Own>(count);
  state_->threads.reserve(count);
}

RunWorkers::~RunWorkers() {
  {
    const std::lock_guard lock(state_->m);
    state_->quit = true;
    state_->begin.notify_all();
  }
  for (std::thread& t : state_->threads) t.join();
}

namespace {

// Settles the source's batches on `workers` threads while the calling
// thread takes the batches from the source and hands them on in scenario
// order, asleep in between. A call keeps no state, so which thread settles
// a loan changes nothing of its outcome. At most a ring of batches is taken
// and not yet handed on.
//
// Each worker settles into batches of its own (a few, reused), so that the
// rows, trace, outcomes and lines it writes stay in its core's cache
// instead of moving from core to core with the ring's slots; the calling
// thread only reads them.
bool SettleOnWorkers(const scenario::Scenario& setting, LoanSource& source, const RunSettings& settings,
                     unsigned workers, RunObserver& observer, RunFigures& figures, Progress& progress,
                     std::string& error) {
  enum class State { kFree, kTaken, kBusy, kReady };
  struct Slot {
    LoanBatch loans;
    Batch* settled = nullptr;
    State state = State::kFree;
  };
  // A run on RunWorkers settles into the batches they keep.
  std::vector<Own> own_here(settings.workers != nullptr ? 0 : workers);
  std::vector<Own>& own = settings.workers != nullptr ? settings.workers->state().own : own_here;
  for (Own& o : own) {
    o.in_use = {};
    o.free = kOwnBatches;
  }
  std::vector<Slot> ring(2 * static_cast<std::size_t>(workers) + 2);
  std::mutex m;
  std::condition_variable work_to_do;  // a batch was taken or given back, or the run ends
  std::condition_variable ready;       // the batch the calling thread waits for is settled
  // Batches are numbered in the order taken; batch b lives in ring[b % size].
  std::size_t taken = 0;    // batches taken from the source
  std::size_t claimed = 0;  // batches a worker has begun
  std::size_t handed = 0;   // batches handed on (and released)
  bool no_more = false;     // the source has no more, or the run stops
  bool stop = false;
  // The batches handed on hold every traced call whose lines are kept: a
  // batch begun since needs no trace made.
  bool traces_spent = false;

  const auto work = [&](Own& mine) {
    const ThreadStateRelease release;
    standin::ThreadRecords& records = standin::CurrentThreadRecords();
    OwnQueue own_queue(records);
    std::unique_lock lock(m);
    for (;;) {
      work_to_do.wait(
          lock, [&] { return stop || (claimed < taken && mine.free > 0) || (no_more && claimed == taken); });
      if (stop || claimed == taken) return;
      const std::size_t b = claimed++;
      Slot& slot = ring[b % ring.size()];
      slot.state = State::kBusy;
      std::size_t k = 0;
      while (mine.in_use[k]) ++k;
      mine.in_use[k] = true;
      --mine.free;
      Batch& batch = mine.batches[k];
      batch.loans = slot.loans;
      const bool traced = settings.keep_trace && settings.traced_calls_kept > 0 && !traces_spent;
      lock.unlock();
      records.rru.set_sink(traced ? &batch.trace : nullptr);
      if (settings.on_taken) settings.on_taken(batch.loans);
      SettleBatch(setting, batch, records, own_queue.queue(),
                  Made{settings.csv_on_workers, settings.loans_text_on_workers, settings.final_installment,
                       settings.plausibility, settings.explain.empty() ? nullptr : &settings.explain});
      FinishOutcomes(batch);
      if (settings.on_settled) settings.on_settled(batch.outcomes);
      if (settings.page_data) {
        settings.page_data(batch.outcomes, batch.page_piece);
        batch.page_piece_made = true;
      }
      lock.lock();
      slot.settled = &batch;
      slot.state = State::kReady;
      if (b == handed) ready.notify_one();
    }
  };
  std::vector<std::thread> threads;
  const std::function<void(unsigned)> work_on = [&](unsigned t) { work(own[t]); };
  if (settings.workers != nullptr) {
    settings.workers->state().Begin(workers, work_on);
  } else {
    threads.reserve(workers);
    for (unsigned t = 0; t < workers; ++t) threads.emplace_back(work_on, t);
  }

  bool failed = false;
  TraceBudget budget{settings.traced_calls_kept};
  const Clock::time_point start = Clock::now();
  std::unique_lock lock(m);
  for (;;) {
    // Take batches while the ring has room: the slot of batch `taken` is
    // free, and no worker looks at it until `taken` counts it.
    while (!no_more && taken - handed < ring.size()) {
      Slot& slot = ring[taken % ring.size()];
      lock.unlock();
      const LoanSource::Take take = source.Next(slot.loans, error);
      lock.lock();
      if (take == LoanSource::Take::kBatch) {
        slot.state = State::kTaken;
        ++taken;
        work_to_do.notify_one();
      } else {
        failed = take == LoanSource::Take::kFailed;
        no_more = true;
        work_to_do.notify_all();
      }
    }
    if (failed || handed == taken) break;
    Slot& slot = ring[handed % ring.size()];
    ready.wait(lock, [&] { return slot.state == State::kReady; });
    lock.unlock();
    Batch& batch = *slot.settled;
    const Clock::time_point t0 = Clock::now();
    HandOn(batch, budget, observer);
    figures.observer_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    figures.calls += batch.loans.loans.size();
    figures.rows += batch.rows.size();
    progress.Update(batch.loans.first + batch.loans.loans.size());
    source.Release(batch.loans);
    const bool go_on = observer.ok();
    lock.lock();
    // The batch back to the worker that settled it.
    for (Own& o : own) {
      if (&batch < o.batches.data() || &batch >= o.batches.data() + kOwnBatches) continue;
      o.in_use[static_cast<std::size_t>(&batch - o.batches.data())] = false;
      if (o.free++ == 0) work_to_do.notify_all();
    }
    slot.state = State::kFree;
    slot.settled = nullptr;
    ++handed;
    if (budget.handed >= budget.kept) traces_spent = true;
    if (!go_on) break;
  }
  stop = true;
  no_more = true;
  work_to_do.notify_all();
  lock.unlock();
  if (settings.workers != nullptr) settings.workers->state().Wait();
  for (std::thread& t : threads) t.join();
  // What was taken and not handed on, released in order.
  for (; handed < taken; ++handed) source.Release(ring[handed % ring.size()].loans);
  // The calls as the observers waited for them: the whole, less their own time.
  figures.call_seconds +=
      std::chrono::duration<double>(Clock::now() - start).count() - figures.observer_seconds;
  return !failed;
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

bool RunPayroll(const scenario::Scenario& setting, LoanSource& source, const RunSettings& settings,
                RunObserver& observer, RunFigures& figures, std::string& error) {
  if (dorva_set_host_v2(standin::BindingV2()) != DORVA_OK) {
    error = "the loan-deduction module refused the host binding";
    return false;
  }
  standin::VariableRegistry& variables = standin::TheVariables();
  variables.Clear();
  for (const scenario::Variable& v : setting.variables) {
    if (!variables.Add(v.name, v.concept_code, v.value)) {
      error = "variable " + v.name + " for concept " + v.concept_code + " is given twice";
      return false;
    }
  }
  standin::SetConceptCodes(setting.concepts);

  HostReset reset;
  standin::SetBalanceFallback([&source](std::string_view concept_code, std::string_view loan) {
    return source.OtherBalance(concept_code, loan);
  });
  Progress progress(source.size(), "loans", settings.progress);
  if (settings.jobs > 1 && source.size() > kWorkersFrom) {
    auto workers = static_cast<unsigned>(
        std::min<std::size_t>(settings.jobs, (source.size() + kWorkersFrom - 1) / kWorkersFrom));
    if (settings.workers != nullptr) workers = std::min(workers, settings.workers->count());
    const bool done = SettleOnWorkers(setting, source, settings, workers, observer, figures, progress, error);
    progress.Finish();
    return done;
  }

  standin::ThreadRecords& records = standin::CurrentThreadRecords();
  Batch batch;
  std::size_t traced_left = settings.traced_calls_kept;
  TraceBudget budget{settings.traced_calls_kept};
  records.rru.set_sink(settings.keep_trace && traced_left > 0 ? &batch.trace : nullptr);
  standin::ResultsQueue& queue = standin::TheResultsQueue();
  queue.Clear();

  while (observer.ok()) {
    const LoanSource::Take take = source.Next(batch.loans, error);
    if (take == LoanSource::Take::kFailed) return false;
    if (take == LoanSource::Take::kEnd) break;
    const Clock::time_point t0 = Clock::now();
    if (settings.on_taken) settings.on_taken(batch.loans);
    SettleBatch(setting, batch, records, queue,
                Made{false, false, settings.final_installment, settings.plausibility,
                     settings.explain.empty() ? nullptr : &settings.explain},
                &traced_left);
    FinishOutcomes(batch);
    if (settings.on_settled) settings.on_settled(batch.outcomes);
    const Clock::time_point t1 = Clock::now();
    HandOn(batch, budget, observer);
    const Clock::time_point t2 = Clock::now();
    source.Release(batch.loans);
    figures.calls += batch.loans.loans.size();
    figures.rows += batch.rows.size();
    figures.call_seconds += std::chrono::duration<double>(t1 - t0).count();
    figures.observer_seconds += std::chrono::duration<double>(t2 - t1).count();
    progress.Update(batch.loans.first + batch.loans.loans.size());
  }
  progress.Finish();
  return true;
}

bool RunPayroll(scenario::Scenario& s, const RunSettings& settings, RunObserver& observer,
                RunFigures& figures, std::string& error) {
  ScenarioLoans loans(s.loans);
  return RunPayroll(s, loans, settings, observer, figures, error);
}

}  // namespace dorva::run
