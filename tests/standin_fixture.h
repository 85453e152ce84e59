// standin_fixture.h: a test fixture that settles loans through the stand-in
// host on the test's thread: it resets the records, registries, queue and
// trace before each test and offers field setters by name and readers of
// the rows and trace lines a call produced.
#ifndef DORVA_TESTS_STANDIN_FIXTURE_H_
#define DORVA_TESTS_STANDIN_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dorva/dorva.h"
#include "dorva/field_codec.hpp"
#include "standin/balance_book.h"
#include "standin/binding.h"
#include "standin/concept_file.h"
#include "standin/results_queue.h"
#include "standin/service_log.h"
#include "standin/thread_records.h"
#include "standin/variable_registry.h"

namespace dorva::testing {

struct Row {
  std::string concept_code;
  double amount;
  friend bool operator==(const Row&, const Row&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "(" << r.concept_code << ", " << r.amount << ")";
  }
};

struct Ymd {
  int year;
  int month;
  int day;
};

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(dorva_set_host(standin::Binding()), 0);
    records().ClearLoanRecords();
    records().cpt.ClearRecord();
    records().rru.set_sink(&trace_);
    standin::TheResultsQueue().Clear();
    standin::TheVariables().Clear();
    standin::SetConceptCodes({});
    standin::SetBalanceFallback(nullptr);
    standin::ClearCurrentBalance();
    log().enabled = true;
    log().calls.clear();
  }
  void TearDown() override {
    records().rru.set_sink(nullptr);
    log().enabled = false;
  }

  static standin::ThreadRecords& records() { return standin::CurrentThreadRecords(); }
  static standin::ServiceLog& log() { return standin::ThreadServiceLog(); }
  unsigned char* msp() { return records().msp.data(); }
  unsigned char* cmp() { return records().cmp.data(); }
  unsigned char* cpr() { return records().cpr.data(); }
  unsigned char* tnm() { return records().tnm.data(); }

  static void SetText(unsigned char* rec, int offset, int width, std::string_view s) {
    codec::StoreText(rec + offset, static_cast<std::size_t>(width), s);
  }
  static void SetReal(unsigned char* rec, int offset, double v) { codec::StoreReal(rec + offset, v); }
  static void SetWhole(unsigned char* rec, int offset, std::int32_t v) { codec::StoreWhole(rec + offset, v); }
  static void SetDate(unsigned char* rec, int offset, Ymd d) {
    codec::StoreDate(rec + offset, {static_cast<std::uint8_t>(d.day), static_cast<std::uint8_t>(d.month),
                                    static_cast<std::uint16_t>(d.year)});
  }
  static void ClearDate(unsigned char* rec, int offset) { codec::StoreDate(rec + offset, {}); }
  static codec::PackedDate GetDate(const unsigned char* rec, int offset) { return codec::LoadDate(rec + offset); }

  static void SetVariable(std::string_view name, std::string_view code, std::string_view value) {
    standin::TheVariables().Set(name, code, value);
  }
  // The balance O_SLDMSP answers for the loan now in MSP and CMP.
  void SetBalance(double balance) {
    standin::SetCurrentBalance(codec::LoadText(cmp() + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH),
                               codec::LoadText(msp() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH), balance);
  }

  static std::vector<Row> Rows() {
    std::vector<Row> rows;
    const standin::ResultsQueue& q = standin::TheResultsQueue();
    for (std::size_t i = 0; i < q.size(); ++i) rows.push_back({std::string(q.Cpto(i)), q.Valor(i)});
    return rows;
  }
  const std::vector<std::string>& TraceLines() const { return trace_.lines; }
  // Names of the services called, in order ("VARCPTGEN:Msp:CtlPag", "O_SLDMSP").
  static std::vector<std::string> ServiceCalls() {
    std::vector<std::string> out;
    for (const auto& c : log().calls) out.push_back(c.service == "VARCPTGEN" ? "VARCPTGEN:" + c.args[0] : c.service);
    return out;
  }

  standin::MemoryTraceSink trace_;
};

}  // namespace dorva::testing

#endif  // DORVA_TESTS_STANDIN_FIXTURE_H_
