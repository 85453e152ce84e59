// read_bench.cc: reading and checking a scenario file, beside a general
// JSON parser reading the same file. The file is named by the environment
// variable DORVA_BENCH_SCENARIO (scripts/bench.sh generates it); it is read
// from the page cache on every iteration, as dorva run reads it.
//
//   BM_SimdjsonDom            simdjson's DOM parser, one core: the file
//                             parsed into its tape, no value checked
//   BM_ReadScenario/jobs:N    the scenario reader with every check, on N
//                             threads (1: the reader of --jobs 1)
//   BM_ReadScanned/jobs:1     the reading of several threads (scan, then
//                             each element) done on one
//   BM_ReadLoanElements/plain:P  one thread reading every element of the
//                             loans, found by the structural scan
//                             beforehand, as each thread of the parallel
//                             reading does (a copy of 1024 elements at a
//                             time, then the element reader): P 1 the plain
//                             loan reader first, 0 the general reader alone
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/input_file.h"
#include "scenario/loans_scan.h"
#include "scenario/parallel_reading.h"
#include "scenario/scenario_loader.h"
#include "scenario/scenario_parser.h"

namespace {

const char* ScenarioPath() { return std::getenv("DORVA_BENCH_SCENARIO"); }

std::size_t FileSize(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return 0;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void BM_SimdjsonDom(benchmark::State& state) {
  const char* path = ScenarioPath();
  if (path == nullptr) return state.SkipWithError("DORVA_BENCH_SCENARIO is not set");
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::padded_string text;
    if (simdjson::padded_string::load(path).get(text)) return state.SkipWithError("cannot load the file");
    simdjson::dom::element root;
    if (parser.parse(text).get(root)) return state.SkipWithError("simdjson refused the file");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize(path)));
  state.SetLabel(simdjson::get_active_implementation()->name());
}

void BM_ReadScenario(benchmark::State& state) {
  const char* path = ScenarioPath();
  if (path == nullptr) return state.SkipWithError("DORVA_BENCH_SCENARIO is not set");
  dorva::scenario::LoadOptions options;
  options.jobs = static_cast<unsigned>(state.range(0));
  std::size_t loans = 0;
  for (auto _ : state) {
    dorva::scenario::Scenario s;
    std::string error;
    if (!dorva::scenario::LoadScenarioFile(path, options, s, error))
      return state.SkipWithError(error.c_str());
    loans = s.loans.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize(path)));
  state.counters["loans"] = static_cast<double>(loans);
}

// The reading of several threads (the scan, then each element) with every
// check, on N threads without falling back to the ordinary reading:
// jobs:1 is its own cost on one thread, beside BM_ReadScenario/jobs:1.
void BM_ReadScanned(benchmark::State& state) {
  const char* path = ScenarioPath();
  if (path == nullptr) return state.SkipWithError("DORVA_BENCH_SCENARIO is not set");
  std::size_t loans = 0;
  for (auto _ : state) {
    dorva::platform::InputFile input;
    std::string error;
    if (!input.Open(path, error)) return state.SkipWithError(error.c_str());
    dorva::scenario::Scenario s;
    if (!dorva::scenario::ReadInParallel(input, static_cast<unsigned>(state.range(0)), 0, s))
      return state.SkipWithError("the parallel reading gave up on the file");
    loans = s.loans.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize(path)));
  state.counters["loans"] = static_cast<double>(loans);
}

void BM_ReadLoanElements(benchmark::State& state) {
  namespace sc = dorva::scenario;
  const char* path = ScenarioPath();
  if (path == nullptr) return state.SkipWithError("DORVA_BENCH_SCENARIO is not set");
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t size = text.size();
  text.append(64, '\0');
  sc::LoansScanState scan;
  scan.at = sc::FindLoansArray(text);
  std::vector<sc::ElementSpan> spans;
  if (scan.at == std::string::npos ||
      sc::ScanLoanElements({text.data(), 0, size}, size, scan, spans) != sc::ScanStop::kEnd)
    return state.SkipWithError("the loans array was not found whole");
  const auto how = state.range(0) != 0 ? sc::ElementReading::kPlainFirst : sc::ElementReading::kGeneralOnly;
  constexpr std::size_t kUnit = 1024;
  std::string copy;
  for (auto _ : state) {
    state.PauseTiming();
    sc::LoanArray loans;
    loans.MakeBlank(spans.size());
    state.ResumeTiming();
    for (std::size_t first = 0; first < spans.size(); first += kUnit) {
      const std::size_t last = std::min(first + kUnit, spans.size()) - 1;
      const std::size_t begin = spans[first].begin;
      copy.assign(text, begin, spans[last].end - begin);
      copy.append(64, '\0');
      sc::LoanElementReader reader(loans, first, how);
      for (std::size_t k = first; k <= last; ++k) {
        if (reader.Read(copy.data() + (spans[k].begin - begin)) != spans[k].end - spans[k].begin)
          return state.SkipWithError("an element was refused");
      }
    }
    benchmark::DoNotOptimize(loans[0]);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["ns_per_loan"] =
      benchmark::Counter(static_cast<double>(state.iterations() * spans.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_SimdjsonDom)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadScanned)->ArgName("jobs")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadScenario)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(static_cast<int>(std::thread::hardware_concurrency()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadLoanElements)->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
