// host_bench.cc: the module's own cost, measured through the bench host
// (bench_host.h), whose services answer in constant time: one call on one
// thread, not due and due with interest, capital and insurance; and the
// due call on 1, 2, 4, 8 and 15 host threads at once, each with its own
// records, all sharing the one results queue of the process (binding
// version 1), so that the guard of that queue is measured where it is
// contended. Each benchmark checks before it reports that its loan posts
// the rows of its road. BM_ModuleDueSharedQueueWaits times each call of the
// shared-queue benchmark apart: the longest, the 99.9th and the 99.99th
// percentile, by threads (a call takes about 0.2 us on one thread: beyond
// that, it waited; one call in several hundred waits for a turn).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "bench/bench_loans.h"
#include "dorva/dorva.h"

namespace {

namespace bench = dorva::bench;

void SetUp() {
  std::vector<bench::BenchVariable> variables;
  for (int k = 1; k <= 2; ++k) variables.push_back({"Msp:CtlPag", "K00" + std::to_string(k), "S"});
  variables.push_back({"MSP:TpCalcInt", "I001", "D"});
  variables.push_back({"MSP:TpCalcInt", "I002", "N"});
  variables.push_back({"Msp:PerInt", "K002", "P"});
  variables.push_back({"Seguro", "S002", "S"});
  bench::SetUpBenchHost(variables, {"K001", "K002", "I001", "I002", "S001", "S002"});
}

void Fill(const bench::Loan& l) {
  bench::BenchRecords& r = bench::ThisThreadBenchRecords();
  bench::FillRecords(l, r.msp.data(), r.cmp.data(), r.cpr.data(), r.tnm.data());
  r.balance = l.balance;
}

// Rows one call of `loan` posts, on this thread alone.
std::uint64_t RowsPerCall(const bench::Loan& loan) {
  Fill(loan);
  const std::uint64_t before = bench::BenchRowsAdded();
  DORVA();
  const std::uint64_t rows = bench::BenchRowsAdded() - before;
  Fill(loan);
  return rows;
}

void Settle(benchmark::State& state, const bench::Loan& loan, std::uint64_t expected_rows,
            bool count_stretches = false) {
  if (state.thread_index() == 0) {
    bench::CountBenchStretches(count_stretches);
    SetUp();
    const std::uint64_t rows = RowsPerCall(loan);
    if (rows != expected_rows) {
      state.SkipWithError(
          ("the loan posted " + std::to_string(rows) + " rows, expected " + std::to_string(expected_rows))
              .c_str());
    }
  }
  // Google Benchmark starts every thread's loop together, after the set-up
  // above.
  Fill(loan);
  for (auto _ : state) DORVA();
  state.SetItemsProcessed(state.iterations());
}

void BM_ModuleNotDue(benchmark::State& s) { Settle(s, bench::NotDue(), 0); }
void BM_ModuleDueByDaysCapitalInsurance(benchmark::State& s) { Settle(s, bench::DueByDays(), 3); }
// The same call from T host threads at once, one results queue: calls per
// second over all threads (items_per_second), and how many rows one thread
// added in a row on average (rows_per_stretch: each change of thread moves
// the queue's lines to another core).
void BM_ModuleDueSharedQueue(benchmark::State& s) {
  Settle(s, bench::DueByDays(), 3, true);
  // Every thread has left its loop (Google Benchmark waits for all).
  if (s.thread_index() == 0 && bench::BenchStretches() > 0) {
    s.counters["rows_per_stretch"] =
        static_cast<double>(bench::BenchRowsAdded()) / static_cast<double>(bench::BenchStretches());
  }
}

// Each thread's call times, in nanoseconds, read by thread 0 once every
// thread has left its loop.
std::array<std::vector<std::int64_t>, 64> call_times;

void BM_ModuleDueSharedQueueWaits(benchmark::State& s) {
  std::vector<std::int64_t>& times = call_times[static_cast<std::size_t>(s.thread_index())];
  times.clear();
  if (s.thread_index() == 0) SetUp();
  Fill(bench::DueByDays());
  for (auto _ : s) {
    const auto start = std::chrono::steady_clock::now();
    DORVA();
    times.push_back(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
            .count());
  }
  s.SetItemsProcessed(s.iterations());
  if (s.thread_index() != 0) return;
  std::vector<std::int64_t> all;
  for (int t = 0; t < s.threads(); ++t) {
    const std::vector<std::int64_t>& v = call_times[static_cast<std::size_t>(t)];
    all.insert(all.end(), v.begin(), v.end());
  }
  if (all.empty()) return;
  std::sort(all.begin(), all.end());
  const auto at = [&](double q) {
    return static_cast<double>(all[static_cast<std::size_t>(q * (all.size() - 1))]) / 1e3;
  };
  s.counters["call_p50_us"] = at(0.5);
  s.counters["call_p999_us"] = at(0.999);
  s.counters["call_p9999_us"] = at(0.9999);
  s.counters["call_max_us"] = static_cast<double>(all.back()) / 1e3;
}

BENCHMARK(BM_ModuleNotDue);
BENCHMARK(BM_ModuleDueByDaysCapitalInsurance);
BENCHMARK(BM_ModuleDueSharedQueue)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->Threads(15)
    ->UseRealTime();
BENCHMARK(BM_ModuleDueSharedQueueWaits)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->Threads(15)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
