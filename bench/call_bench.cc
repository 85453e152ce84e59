// call_bench.cc: the cost of one call of DORVA through the shared library,
// with the stand-in host registered as the payroll application would
// register its own. Each benchmark fills the calling thread's records once
// with one loan and then settles it over and over: the loans are chosen so
// that a call leaves the records as it found them (dates and interest
// period already set), so every iteration takes the same road.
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

struct Date {
  int year, month, day;
};

struct Loan {
  const char* employee = "E000123";
  const char* loan = "L-000123";
  Date f_prestamo{2025, 1, 10};
  double vlr_prestamo = 1000000;
  std::int32_t amortizacion = 30;
  const char* pag_interes = "A";
  double i = 24;
  std::int32_t per_i = 30;
  Date f_ult_dscto{2026, 5, 31};
  Date f_ult_int{2026, 5, 31};
  double cuota = 50000;
  double tasa_seg = 1.2;
  const char* tp_ano = "J";

  const char* cpto_k = "K001";
  const char* cpto_i = "I001";
  double vlr_i_exc = 0;
  const char* cpto_s = "S001";
  double vlr_min_seg = 0;
  const char* cpto_kn = "K002";

  Date f_ini{2026, 6, 1};
  Date f_fin{2026, 6, 30};
  double dias_p = 30;
  double fac_seg = 1;
  double div_seg = 30;

  double balance = 400000;
};

void StoreDate(unsigned char* p, Date d) {
  codec::StoreDate(p, {static_cast<std::uint8_t>(d.day), static_cast<std::uint8_t>(d.month),
                       static_cast<std::uint16_t>(d.year)});
}

void Fill(const Loan& l) {
  standin::ThreadRecords& r = standin::CurrentThreadRecords();
  r.ClearLoanRecords();
  unsigned char* msp = r.msp.data();
  codec::StoreText(msp + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH, l.employee);
  codec::StoreText(msp + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH, l.loan);
  StoreDate(msp + DORVA_MSP_F_PRESTAMO, l.f_prestamo);
  codec::StoreReal(msp + DORVA_MSP_VLR_PRESTAMO, l.vlr_prestamo);
  codec::StoreWhole(msp + DORVA_MSP_AMORTIZACION, l.amortizacion);
  codec::StoreText(msp + DORVA_MSP_PAG_INTERES, DORVA_MSP_PAG_INTERES_WIDTH, l.pag_interes);
  codec::StoreReal(msp + DORVA_MSP_I, l.i);
  codec::StoreWhole(msp + DORVA_MSP_PER_I, l.per_i);
  StoreDate(msp + DORVA_MSP_F_ULT_DSCTO, l.f_ult_dscto);
  StoreDate(msp + DORVA_MSP_F_ULT_INT, l.f_ult_int);
  codec::StoreReal(msp + DORVA_MSP_CUOTA, l.cuota);
  codec::StoreReal(msp + DORVA_MSP_TASA_SEG, l.tasa_seg);
  codec::StoreText(msp + DORVA_MSP_TP_ANO, DORVA_MSP_TP_ANO_WIDTH, l.tp_ano);
  unsigned char* cmp = r.cmp.data();
  codec::StoreText(cmp + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH, l.cpto_k);
  codec::StoreText(cmp + DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH, l.cpto_i);
  codec::StoreReal(cmp + DORVA_CMP_VLR_I_EXC, l.vlr_i_exc);
  codec::StoreText(cmp + DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH, l.cpto_s);
  codec::StoreReal(cmp + DORVA_CMP_VLR_MIN_SEG, l.vlr_min_seg);
  codec::StoreText(cmp + DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH, l.cpto_kn);
  StoreDate(r.cpr.data() + DORVA_CPR_F_INI, l.f_ini);
  StoreDate(r.cpr.data() + DORVA_CPR_F_FIN, l.f_fin);
  codec::StoreReal(r.tnm.data() + DORVA_TNM_DIAS_P, l.dias_p);
  codec::StoreReal(r.tnm.data() + DORVA_TNM_FAC_SEG, l.fac_seg);
  codec::StoreReal(r.tnm.data() + DORVA_TNM_DIV_SEG, l.div_seg);
  standin::SetCurrentBalance(l.cpto_k, l.loan, l.balance);
}

// The variables of a payroll with a handful of concepts, so that look-ups
// go through a table that is not trivially small.
void SetUpHost(bool trace) {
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

// The loan whose installment is not due: the days paid differ from the
// installment days, the due control is on and the next installment falls
// after the period's end.
Loan NotDue() {
  Loan l;
  l.dias_p = 15;
  l.f_ult_dscto = {2026, 6, 20};
  return l;
}

// Due (days paid equal the installment days), interest by elapsed days on
// the 365.25-day basis (I001 does not select normal interest), capital and
// insurance on the loan amount.
Loan DueByDays() { return Loan{}; }

// Due, normal interest (I002), mode V, and an installment above balance
// plus interest so that the bound lowers it; insurance on the balance.
Loan DueNormalBound() {
  Loan l;
  l.cpto_i = "I002";
  l.cpto_s = "S002";
  l.pag_interes = "V";
  l.tp_ano = "X";
  l.balance = 30000;
  l.cuota = 50000;
  return l;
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

void SettleLoop(benchmark::State& state, const Loan& loan, std::size_t expected_rows) {
  SetUpHost(false);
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
void BM_DueNormalModeVBound(benchmark::State& s) { SettleLoop(s, DueNormalBound(), 2); }
void BM_DueNormalModeVBound_TraceOn(benchmark::State& s) { TracedLoop(s, DueNormalBound(), 2); }
void BM_DueByDaysCapitalInsurance_TraceOn(benchmark::State& s) { TracedLoop(s, DueByDays(), 3); }

BENCHMARK(BM_NotDue);
BENCHMARK(BM_DueByDaysCapitalInsurance);
BENCHMARK(BM_DueNormalModeVBound);
BENCHMARK(BM_DueNormalModeVBound_TraceOn);
BENCHMARK(BM_DueByDaysCapitalInsurance_TraceOn);

}  // namespace

BENCHMARK_MAIN();
