#include "run/payroll_run.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "dorva/dorva.h"
#include "dorva/field_codec.hpp"
#include "run/balance_index.h"
#include "run/progress.h"
#include "standin/balance_book.h"
#include "standin/binding.h"
#include "standin/concept_file.h"
#include "standin/results_queue.h"
#include "standin/thread_records.h"
#include "standin/variable_registry.h"

namespace dorva::run {
namespace {

using Clock = std::chrono::steady_clock;

// Loans settled between two looks at the clock and two writes of rows.
constexpr std::size_t kBatch = 1024;

std::string_view CapitalConcept(const scenario::LoanImage& loan) {
  return codec::LoadText(loan.cmp.data() + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH);
}
std::string_view LoanNumber(const scenario::LoanImage& loan) {
  return codec::LoadText(loan.msp.data() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH);
}
std::string_view Employee(const scenario::LoanImage& loan) {
  return codec::LoadText(loan.msp.data() + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH);
}

// One row of GLO:TAB_N, kept until its batch is written.
struct PostedRow {
  std::size_t loan;
  double amount;
  std::uint8_t length;
  std::array<char, DORVA_TAB_CPTO_WIDTH> code;
};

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

bool RunPayroll(scenario::Scenario& s, ResultsCsv& csv, const platform::OutputFile& results,
                standin::TraceSink* trace, RunFigures& figures, std::string& error) {
  if (dorva_set_host(standin::Binding()) != 0) {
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
  records.rru.set_sink(trace);
  standin::ResultsQueue& queue = standin::TheResultsQueue();
  queue.Clear();

  csv.WriteHeader();
  Progress progress(s.loans.size());
  std::vector<PostedRow> rows;
  rows.reserve(kBatch * 4);

  for (std::size_t first = 0; first < s.loans.size() && results.ok(); first += kBatch) {
    const std::size_t last = std::min(s.loans.size(), first + kBatch);
    const Clock::time_point t0 = Clock::now();
    rows.clear();
    for (std::size_t i = first; i < last; ++i) {
      scenario::LoanImage& loan = s.loans[i];
      std::memcpy(records.msp.data(), loan.msp.data(), DORVA_MSP_SIZE);
      std::memcpy(records.cmp.data(), loan.cmp.data(), DORVA_CMP_SIZE);
      std::memcpy(records.cpr.data(), s.cpr.data(), DORVA_CPR_SIZE);
      std::memcpy(records.tnm.data(), s.tnm.data(), DORVA_TNM_SIZE);
      standin::SetCurrentBalance(CapitalConcept(loan), LoanNumber(loan), loan.balance);
      DORVA();
      for (std::size_t r = 0; r < queue.size(); ++r) {
        PostedRow row{i, queue.Valor(r), 0, {}};
        const std::string_view code = queue.Cpto(r);
        row.length = static_cast<std::uint8_t>(code.copy(row.code.data(), row.code.size()));
        rows.push_back(row);
      }
      queue.Clear();
      // The module writes F_Ult_Int and Per_I back into the loan record.
      std::memcpy(loan.msp.data(), records.msp.data(), DORVA_MSP_SIZE);
      std::memcpy(loan.cmp.data(), records.cmp.data(), DORVA_CMP_SIZE);
    }
    const Clock::time_point t1 = Clock::now();
    std::size_t current = SIZE_MAX;
    for (const PostedRow& row : rows) {
      if (row.loan != current) {
        current = row.loan;
        csv.SetLoan(Employee(s.loans[row.loan]), LoanNumber(s.loans[row.loan]));
      }
      csv.AppendRow({row.code.data(), row.length}, row.amount);
    }
    const Clock::time_point t2 = Clock::now();
    figures.calls += last - first;
    figures.rows += rows.size();
    figures.call_seconds += std::chrono::duration<double>(t1 - t0).count();
    figures.results_seconds += std::chrono::duration<double>(t2 - t1).count();
    progress.Update(last);
  }
  progress.Finish();
  return true;
}

}  // namespace dorva::run
