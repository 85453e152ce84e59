// call_bench.cc: the cost of one call of DORVA through the shared library,
// with the stand-in host registered as `dorva run` registers it (binding
// version 2); the *_V1 benchmarks take the first hosts' version 1 binding. Each benchmark fills the calling
// thread's records once with one loan and then settles it over and over: the loans are chosen so that a call
// leaves the records as it found them (dates and interest period already set), so every iteration takes the
// same road.
//
// The results queue grows by a few rows per call; it is emptied every
// kClearEvery iterations inside the loop (a vector clear, a few
// nanoseconds spread over thousands of calls), so no timer is paused for
// it. The trace-on benchmarks write a real file through FileTraceSink; the
// file is cut back to nothing every kTruncateEvery iterations, with the
// timer paused, so it stays small while every byte the module produced is
// still written inside the measured region.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/bench_loans.h"
#include "dorva/dorva.h"
#include "dorva/field_codec.hpp"
#include "dorva/layout.h"
#include "standin/balance_book.h"
#include "standin/binding.h"
#include "standin/concept_file.h"
#include "standin/file_trace_sink.h"
#include "standin/results_queue.h"
#include "standin/thread_records.h"
#include "standin/variable_registry.h"

namespace {

namespace codec = dorva::codec;
namespace standin = dorva::standin;

constexpr std::int64_t kClearEvery = 1024;
constexpr std::int64_t kTruncateEvery = 16384;

using dorva::bench::DueByDays;
using dorva::bench::DueNormalBound;
using dorva::bench::Loan;
using dorva::bench::NotDue;

void Fill(const Loan& l) {
  standin::ThreadRecords& r = standin::CurrentThreadRecords();
  r.ClearLoanRecords();
  dorva::bench::FillRecords(l, r.msp.data(), r.cmp.data(), r.cpr.data(), r.tnm.data());
  standin::SetCurrentBalance(l.cpto_k, l.loan, l.balance);
}

// The variables of a payroll with a handful of concepts, so that look-ups
// go through a table that is not trivially small.
enum class Version { kOne, kTwo };

void SetUpHost(bool trace, Version version = Version::kTwo) {
  if (version == Version::kTwo)
    dorva_set_host_v2(standin::BindingV2());
  else
    dorva_set_host(standin::Binding());
  standin::VariableRegistry& v = standin::TheVariables();
  v.Clear();
  for (int k = 1; k <= 8; ++k) {
    const std::string code = "K00" + std::to_string(k);
    v.Set("Msp:CtlPag", code, "S");
    v.Set("Msp:PerInt", code, k % 2 ? "" : "P");
    if (trace) v.Set("Msp:DebugDORVA", code, "1");
  }
  v.Set("Msp:PerInt", "K001", "");
  for (int i = 1; i <= 8; ++i) {
    const std::string code = "I00" + std::to_string(i);
    v.Set("MSP:TpCalcInt", code, i % 2 ? "D" : "N");
    if (trace) v.Set("MSP:DebugInt", code, "1");
  }
  v.Set("Seguro", "S002", "S");
  standin::SetConceptCodes({"K001", "K002", "I001", "I002", "S001", "S002"});
  standin::TheResultsQueue().Clear();
}

std::size_t RowsPerCall(const Loan& l) {
  standin::TheResultsQueue().Clear();
  DORVA();
  const std::size_t n = standin::TheResultsQueue().size();
  standin::TheResultsQueue().Clear();
  Fill(l);
  return n;
}

// A benchmark whose loan does not take the road it names measures the
// wrong thing: refuse to report it.
bool OnRoad(benchmark::State& state, std::size_t rows, std::size_t expected) {
  if (rows == expected) return true;
  state.SkipWithError(
      ("the loan posted " + std::to_string(rows) + " rows, expected " + std::to_string(expected)).c_str());
  return false;
}

void SettleLoop(benchmark::State& state, const Loan& loan, std::size_t expected_rows,
                Version version = Version::kTwo) {
  SetUpHost(false, version);
  Fill(loan);
  standin::CurrentThreadRecords().rru.set_sink(nullptr);
  const std::size_t rows = RowsPerCall(loan);
  if (!OnRoad(state, rows, expected_rows)) return;
  standin::ResultsQueue& queue = standin::TheResultsQueue();
  std::int64_t n = 0;
  for (auto _ : state) {
    DORVA();
    if (++n == kClearEvery) {
      queue.Clear();
      n = 0;
    }
  }
  state.counters["rows/call"] = static_cast<double>(rows);
  queue.Clear();
}

void TracedLoop(benchmark::State& state, const Loan& loan, std::size_t expected_rows) {
  SetUpHost(true);
  Fill(loan);
  const char* dir = std::getenv("DORVA_BENCH_DIR");
  const std::string path = std::string(dir ? dir : "/tmp") + "/dorva_call_bench_trace.txt";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    state.SkipWithError("cannot create the trace file");
    return;
  }
  std::int64_t bytes = 0;
  {
    standin::FileTraceSink sink(fd);
    standin::CurrentThreadRecords().rru.set_sink(&sink);
    if (!OnRoad(state, RowsPerCall(loan), expected_rows)) {
      standin::CurrentThreadRecords().rru.set_sink(nullptr);
      ::close(fd);
      return;
    }
    standin::ResultsQueue& queue = standin::TheResultsQueue();
    std::int64_t n = 0;
    for (auto _ : state) {
      DORVA();
      if (++n % kClearEvery == 0) queue.Clear();
      if (n == kTruncateEvery) {
        state.PauseTiming();
        bytes += ::lseek(fd, 0, SEEK_CUR);
        // What is still buffered lands at the start of the emptied file.
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
          state.SkipWithError("cannot cut the trace");
        n = 0;
        state.ResumeTiming();
      }
    }
    sink.Flush();
    bytes += ::lseek(fd, 0, SEEK_CUR);
    standin::CurrentThreadRecords().rru.set_sink(nullptr);
    if (!sink.ok()) state.SkipWithError("trace write failed");
    queue.Clear();
  }
  ::close(fd);
  ::unlink(path.c_str());
  state.SetBytesProcessed(bytes);
  state.counters["trace_bytes/call"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

// Rows per call: interest, capital and insurance for the loan by days; the
// bound in mode V leaves no interest, so capital and insurance only.
void BM_NotDue(benchmark::State& s) { SettleLoop(s, NotDue(), 0); }
void BM_DueByDaysCapitalInsurance(benchmark::State& s) { SettleLoop(s, DueByDays(), 3); }
void BM_NotDue_V1(benchmark::State& s) { SettleLoop(s, NotDue(), 0, Version::kOne); }
void BM_DueByDaysCapitalInsurance_V1(benchmark::State& s) { SettleLoop(s, DueByDays(), 3, Version::kOne); }
void BM_DueNormalModeVBound(benchmark::State& s) { SettleLoop(s, DueNormalBound(), 2); }
void BM_DueNormalModeVBound_TraceOn(benchmark::State& s) { TracedLoop(s, DueNormalBound(), 2); }
void BM_DueByDaysCapitalInsurance_TraceOn(benchmark::State& s) { TracedLoop(s, DueByDays(), 3); }

BENCHMARK(BM_NotDue);
BENCHMARK(BM_DueByDaysCapitalInsurance);
BENCHMARK(BM_DueNormalModeVBound);
BENCHMARK(BM_DueNormalModeVBound_TraceOn);
BENCHMARK(BM_DueByDaysCapitalInsurance_TraceOn);
BENCHMARK(BM_NotDue_V1);
BENCHMARK(BM_DueByDaysCapitalInsurance_V1);

}  // namespace

BENCHMARK_MAIN();
