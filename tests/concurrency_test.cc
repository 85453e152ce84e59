// Many threads settling loans at once, each on its own records, into the
// one results queue of the process. Every row must be there exactly once,
// whole (its code and its amount from the same posting), and in the order
// its thread made its calls. Run under ThreadSanitizer by scripts/tsan.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dorva/dorva.h"
#include "dorva/field_codec.hpp"
#include "dorva/layout.h"
#include "standin/balance_book.h"
#include "standin/binding.h"
#include "standin/concept_file.h"
#include "standin/results_queue.h"
#include "standin/thread_records.h"
#include "standin/trace_file.h"
#include "standin/variable_registry.h"

namespace dorva::testing {
namespace {

constexpr int kThreads = 8;
constexpr int kLoansPerThread = 1500;
constexpr std::uint8_t kDataModuleBytes[8] = {'d', 'a', 't', 'a', '-', 'm', 'o', 'd'};

// Thread t posts interest under "I<t>", capital under "K<t>" and insurance
// under "S<t>"; the amounts of its loan i are those of call id t * kLoans + i.
std::string Code(char kind, int thread) { return std::string(1, kind) + std::to_string(thread); }

int CallId(int thread, int loan) { return thread * kLoansPerThread + loan; }

// Normal interest at 36 % on the 360-day year over 30 days: 3 % of the
// balance, a whole number for a balance in hundreds. The balance is large
// enough that the installment is never lowered.
double Balance(int id) { return 100.0 * (100000 + id); }
double Interest(int id) { return 3.0 * (100000 + id); }
double Installment(int id) { return 1000000.0 + id; }
// Insurance 100 % of the loan amount for 30 days over a divisor of 30
// (times 1000): the loan amount over 1000.
double LoanAmount(int id) { return 1000.0 * (id + 1); }
double Premium(int id) { return id + 1.0; }

struct Row {
  std::string code;
  double amount;
  friend bool operator==(const Row&, const Row&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Row& r) { return os << r.code << " " << r.amount; }
};

std::vector<Row> ExpectedRows(int thread, int loan) {
  const int id = CallId(thread, loan);
  return {{Code('I', thread), Interest(id)},
          {Code('K', thread), Installment(id) - Interest(id)},
          {Code('S', thread), Premium(id)}};
}

void FillLoan(int thread, int loan) {
  standin::ThreadRecords& r = standin::CurrentThreadRecords();
  r.ClearLoanRecords();
  const int id = CallId(thread, loan);
  unsigned char* msp = r.msp.data();
  const std::string employee = "Th-" + std::to_string(thread);
  const std::string number = "L-" + std::to_string(id);
  codec::StoreText(msp + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH, employee);
  codec::StoreText(msp + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH, number);
  codec::StoreDate(msp + DORVA_MSP_F_PRESTAMO, {10, 1, 2026});
  codec::StoreReal(msp + DORVA_MSP_VLR_PRESTAMO, LoanAmount(id));
  codec::StoreWhole(msp + DORVA_MSP_AMORTIZACION, 30);
  codec::StoreText(msp + DORVA_MSP_PAG_INTERES, DORVA_MSP_PAG_INTERES_WIDTH, "A");
  codec::StoreReal(msp + DORVA_MSP_I, 36);
  codec::StoreReal(msp + DORVA_MSP_CUOTA, Installment(id));
  codec::StoreReal(msp + DORVA_MSP_TASA_SEG, 100);
  unsigned char* cmp = r.cmp.data();
  codec::StoreText(cmp + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH, Code('K', thread));
  codec::StoreText(cmp + DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH, Code('I', thread));
  codec::StoreText(cmp + DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH, Code('S', thread));
  codec::StoreText(cmp + DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH, Code('N', thread));
  codec::StoreDate(r.cpr.data() + DORVA_CPR_F_INI, {1, 6, 2026});
  codec::StoreDate(r.cpr.data() + DORVA_CPR_F_FIN, {30, 6, 2026});
  codec::StoreReal(r.tnm.data() + DORVA_TNM_DIV_SEG, 30);
  codec::StoreReal(r.tnm.data() + DORVA_TNM_FAC_SEG, 1);
  codec::StoreReal(r.tnm.data() + DORVA_TNM_DIAS_P, 30);
  standin::SetCurrentBalance(Code('K', thread), number, Balance(id));
}

// Odd threads trace (both switches on), even ones do not.
bool Traced(int thread) { return thread % 2 == 1; }

class ConcurrencyTest : public ::testing::Test {
 protected:
  // The process-wide parts of the stand-in are filled here, before any
  // thread starts, and only read while the threads run.
  void SetUp() override {
    ASSERT_EQ(dorva_set_host(standin::Binding()), 0);
    standin::TheResultsQueue().Clear();
    std::memset(standin::TheResultsQueue().buffer(), 0, DORVA_TAB_ROW_SIZE);
    std::memcpy(standin::TheResultsQueue().buffer() + DORVA_TAB_CPTO_WIDTH, kDataModuleBytes,
                sizeof kDataModuleBytes);
    standin::TheVariables().Clear();
    std::vector<std::string> codes;
    for (int t = 0; t < kThreads; ++t) {
      codes.push_back(Code('S', t));
      standin::TheVariables().Set("MSP:TpCalcInt", Code('I', t), "N");
      if (Traced(t)) {
        standin::TheVariables().Set("Msp:DebugDORVA", Code('K', t), "1");
        standin::TheVariables().Set("MSP:DebugInt", Code('I', t), "1");
      }
    }
    standin::SetConceptCodes(codes);
    standin::SetBalanceFallback(nullptr);
  }
  void TearDown() override {
    standin::TheResultsQueue().Clear();
    standin::TheVariables().Clear();
    standin::SetConceptCodes({});
  }
};

// The trace lines of one call, from a call made alone on this thread.
std::size_t TraceLinesOfOneCall(int thread) {
  standin::MemoryTraceSink sink;
  standin::CurrentThreadRecords().rru.set_sink(&sink);
  FillLoan(thread, 0);
  DORVA();
  standin::CurrentThreadRecords().rru.set_sink(nullptr);
  standin::ClearCurrentBalance();
  standin::TheResultsQueue().Clear();
  return sink.lines.size();
}

TEST_F(ConcurrencyTest, RowsOfConcurrentCallsAreAllThereWholeAndInCallOrder) {
  const std::size_t traced_lines_per_call = TraceLinesOfOneCall(1);
  ASSERT_GT(traced_lines_per_call, 0u)
      << "the traced threads must write lines for the check to mean anything";
  ASSERT_EQ(TraceLinesOfOneCall(0), 0u);

  std::vector<standin::MemoryTraceSink> sinks(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &start, &sinks] {
      standin::CurrentThreadRecords().rru.set_sink(&sinks[static_cast<std::size_t>(t)]);
      start.arrive_and_wait();
      for (int i = 0; i < kLoansPerThread; ++i) {
        FillLoan(t, i);
        DORVA();
      }
      standin::CurrentThreadRecords().rru.set_sink(nullptr);
    });
  }
  for (std::thread& th : threads) th.join();

  const standin::ResultsQueue& queue = standin::TheResultsQueue();
  ASSERT_EQ(queue.size(), std::size_t{3} * kThreads * kLoansPerThread);

  // A call's three rows stand together: no row of another call between them.
  for (std::size_t i = 0; i + 2 < queue.size(); i += 3) {
    ASSERT_EQ(queue.Cpto(i).substr(1), queue.Cpto(i + 1).substr(1)) << "rows " << i << " and " << i + 1;
    ASSERT_EQ(queue.Cpto(i).substr(1), queue.Cpto(i + 2).substr(1)) << "rows " << i << " and " << i + 2;
  }

  // Split the queue by thread (the digit of the code), keeping the order.
  std::map<int, std::vector<Row>> by_thread;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const std::string code(queue.Cpto(i));
    ASSERT_EQ(code.size(), 2u) << "row " << i << ": " << code;
    const int thread = code[1] - '0';
    ASSERT_TRUE(thread >= 0 && thread < kThreads) << "row " << i << ": " << code;
    ASSERT_EQ(
        std::memcmp(queue.row(i).data() + DORVA_TAB_CPTO_WIDTH, kDataModuleBytes, sizeof kDataModuleBytes), 0)
        << "row " << i << " changed the bytes between code and amount";
    by_thread[thread].push_back({code, queue.Valor(i)});
  }

  ASSERT_EQ(by_thread.size(), std::size_t{kThreads});
  for (int t = 0; t < kThreads; ++t) {
    const std::vector<Row>& rows = by_thread[t];
    ASSERT_EQ(rows.size(), std::size_t{3} * kLoansPerThread) << "thread " << t;
    for (int i = 0; i < kLoansPerThread; ++i) {
      const std::vector<Row> expected = ExpectedRows(t, i);
      const std::vector<Row> got(rows.begin() + 3 * i, rows.begin() + 3 * i + 3);
      ASSERT_EQ(got, expected) << "thread " << t << ", loan " << i;
    }
  }

  // Each thread's trace holds its own calls' lines and no other thread's.
  for (int t = 0; t < kThreads; ++t) {
    const std::vector<std::string>& lines = sinks[static_cast<std::size_t>(t)].lines;
    const std::size_t per_call = Traced(t) ? traced_lines_per_call : 0;
    EXPECT_EQ(lines.size(), per_call * kLoansPerThread) << "thread " << t;
    const std::string own = "Th-" + std::to_string(t);
    for (const std::string& line : lines) {
      for (std::size_t at = line.find("Th-"); at != std::string::npos; at = line.find("Th-", at + 1)) {
        ASSERT_EQ(line.compare(at, own.size(), own), 0) << "thread " << t << " traced: " << line;
      }
    }
  }
}

// Calls on several threads while the queue is drained between rounds by
// the host (never during a call): each round's rows are exactly its own.
TEST_F(ConcurrencyTest, RoundsDrainedBetweenCallsHoldOnlyTheirOwnRows) {
  constexpr int kRounds = 20;
  constexpr int kLoansPerRound = 25;
  for (int round = 0; round < kRounds; ++round) {
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, round, &start] {
        start.arrive_and_wait();
        for (int i = 0; i < kLoansPerRound; ++i) {
          FillLoan(t, round * kLoansPerRound + i);
          DORVA();
        }
      });
    }
    for (std::thread& th : threads) th.join();

    std::vector<Row> got;
    const standin::ResultsQueue& queue = standin::TheResultsQueue();
    for (std::size_t i = 0; i < queue.size(); ++i)
      got.push_back({std::string(queue.Cpto(i)), queue.Valor(i)});
    std::vector<Row> expected;
    for (int t = 0; t < kThreads; ++t) {
      for (int i = 0; i < kLoansPerRound; ++i) {
        for (const Row& r : ExpectedRows(t, round * kLoansPerRound + i)) expected.push_back(r);
      }
    }
    const auto by_code_then_amount = [](const Row& a, const Row& b) {
      return a.code != b.code ? a.code < b.code : a.amount < b.amount;
    };
    std::sort(got.begin(), got.end(), by_code_then_amount);
    std::sort(expected.begin(), expected.end(), by_code_then_amount);
    ASSERT_EQ(got, expected) << "round " << round;
    standin::TheResultsQueue().Clear();
  }
}

// A clear while threads call returns once their calls have ended: the
// queue, which the host reads without a lock of its own, no longer grows
// (and ThreadSanitizer sees the calls' writes ordered before the read).
TEST_F(ConcurrencyTest, AClearWhileCallsRunReturnsOnceTheyHaveEnded) {
  std::atomic<int> calls{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &calls] {
      for (int i = 0; i < kLoansPerThread; ++i) {
        FillLoan(t, i);
        DORVA();
        calls.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  while (calls.load(std::memory_order_relaxed) < kThreads * 10) std::this_thread::yield();
  dorva_clear_host();
  const std::size_t rows = standin::TheResultsQueue().size();
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(standin::TheResultsQueue().size(), rows);
  EXPECT_EQ(rows % 3, 0u);
  EXPECT_GT(rows, 0u);
}

}  // namespace
}  // namespace dorva::testing
