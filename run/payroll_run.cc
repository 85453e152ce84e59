#include "run/payroll_run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "dorva/dorva.h"
#include "dorva/field_codec.hpp"
#include "run/balance_index.h"
#include "run/progress.h"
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
  standin::ThreadRecords& records = standin::CurrentThreadRecords();
  BatchTrace trace;
  bool keeping = settings.keep_trace && settings.traced_calls_kept > 0;
  std::size_t traced_calls = 0;
  records.rru.set_sink(keeping ? &trace : nullptr);
  standin::ResultsQueue& queue = standin::TheResultsQueue();
  queue.Clear();

  Progress progress(s.loans.size());
  std::vector<scenario::PostedRow> rows;
  std::vector<scenario::WriteBack> write_backs;
  std::vector<CallMarks> marks;
  rows.reserve(kBatch * 4);
  marks.reserve(kBatch);

  for (std::size_t first = 0; first < s.loans.size() && observer.ok(); first += kBatch) {
    const std::size_t last = std::min(s.loans.size(), first + kBatch);
    const Clock::time_point t0 = Clock::now();
    rows.clear();
    write_backs.clear();
    trace.text.clear();
    marks.clear();
    for (std::size_t i = first; i < last; ++i) {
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
        rows.push_back(row);
      }
      queue.Clear();
      // The module writes F_Ult_Int and Per_I back into the loan record.
      NoteWriteBacks(loan.msp.data(), records.msp.data(), write_backs);
      std::memcpy(loan.msp.data(), records.msp.data(), DORVA_MSP_SIZE);
      std::memcpy(loan.cmp.data(), records.cmp.data(), DORVA_CMP_SIZE);
      const std::size_t trace_before = marks.empty() ? 0 : marks.back().trace_end;
      if (keeping && trace.text.size() != trace_before && ++traced_calls == settings.traced_calls_kept) {
        keeping = false;
        records.rru.set_sink(nullptr);
      }
      marks.push_back({rows.size(), trace.text.size(), write_backs.size(), standin::LastCallFacts()});
    }
    const Clock::time_point t1 = Clock::now();
    CallMarks from{0, 0, 0, {}};
    for (std::size_t k = 0; k < marks.size(); ++k) {
      const CallMarks& to = marks[k];
      scenario::LoanOutcome outcome;
      outcome.loan = first + k;
      outcome.after = &s.loans[first + k];
      outcome.rows = std::span(rows).subspan(from.rows_end, to.rows_end - from.rows_end);
      outcome.trace = std::string_view(trace.text).substr(from.trace_end, to.trace_end - from.trace_end);
      outcome.write_backs =
          std::span(write_backs).subspan(from.write_backs_end, to.write_backs_end - from.write_backs_end);
      outcome.has_facts = to.facts.size != 0;
      outcome.facts = to.facts;
      observer.Settled(outcome);
      from = to;
    }
    const Clock::time_point t2 = Clock::now();
    figures.calls += last - first;
    figures.rows += rows.size();
    figures.call_seconds += std::chrono::duration<double>(t1 - t0).count();
    figures.observer_seconds += std::chrono::duration<double>(t2 - t1).count();
    progress.Update(last);
  }
  progress.Finish();
  return true;
}

}  // namespace dorva::run
