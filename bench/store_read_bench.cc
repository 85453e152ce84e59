// Reading a period's loans from a store, to be set beside reading and
// checking the same scenario from its JSON file (dorva_read_bench, BM_ReadScenario).
// The stores are named by the environment (scripts/bench.sh imports the
// bench scenario into both): DORVA_BENCH_SQLITE, a SQLite file, and
// DORVA_BENCH_POSTGRES, a postgresql:// URI; DORVA_BENCH_PERIOD is the
// period's first day.
//
//   BM_ReadStorePeriod/sqlite    the period's scenario, every loan read
//                                into memory and checked as a run takes them
//   BM_ReadStorePeriod/postgres  the same from PostgreSQL
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "store/store.h"

namespace {

void ReadPeriod(benchmark::State& state, const char* variable) {
  const char* target = std::getenv(variable);
  const char* period = std::getenv("DORVA_BENCH_PERIOD");
  if (target == nullptr || period == nullptr) return state.SkipWithError("the store or period is not set");
  dorva::store::Failure failure;
  auto store = dorva::store::OpenStore(target, dorva::store::OpenMode::kExisting, failure);
  if (!store) return state.SkipWithError(failure.message.c_str());
  std::size_t loans = 0;
  for (auto _ : state) {
    dorva::scenario::Scenario s;
    if (!store->ReadScenario(period, s, failure)) return state.SkipWithError(failure.message.c_str());
    loans = s.loans.size();
  }
  state.counters["loans"] = static_cast<double>(loans);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * loans));
}

void BM_ReadStorePeriod_Sqlite(benchmark::State& state) { ReadPeriod(state, "DORVA_BENCH_SQLITE"); }
void BM_ReadStorePeriod_Postgres(benchmark::State& state) { ReadPeriod(state, "DORVA_BENCH_POSTGRES"); }

}  // namespace

BENCHMARK(BM_ReadStorePeriod_Sqlite)
    ->Name("BM_ReadStorePeriod/sqlite")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadStorePeriod_Postgres)
    ->Name("BM_ReadStorePeriod/postgres")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
