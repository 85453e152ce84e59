// standin_fixture.h: a test fixture that settles loans through the stand-in
// host on the test's thread: it resets the records, registries, queue and
// trace before each test and offers field setters by name and readers of
// the rows and trace lines a call produced.
#ifndef DORVA_TESTS_STANDIN_FIXTURE_H_
#define DORVA_TESTS_STANDIN_FIXTURE_H_

#include <gtest/gtest.h>

#include <optional>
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

// One settled row in a form tests can compare and print. Amounts are compared with plain ==,
// without a tolerance, so an expected value has to be the exact double.
struct Row {
  std::string concept_code;
  double amount;
  friend bool operator==(const Row&, const Row&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "(" << r.concept_code << ", " << r.amount << ")";
  }
};

// Written year first for readability; SetDate turns it into the day, month, year order of the
// packed date. Nothing checks the ranges.
struct Ymd {
  int year;
  int month;
  int day;
};

// Every field the module reads, with the values of an ordinary loan: due
// (days paid equal the installment days), capital concept K001, no
// interest or insurance concept, a June period of 30 days paid.
struct Loan {
  std::string EMPLEADO = "E001";
  std::string Prestamo = "L-1";
  std::optional<Ymd> F_Prestamo = Ymd{2026, 1, 10};
  double Vlr_Prestamo = 1000000;
  std::int32_t Amortizacion = 30;
  std::string Pag_Interes = "A";
  double I = 24;
  std::int32_t Per_I = 0;
  // Left without a value, which makes Apply store a cleared date in the field.
  std::optional<Ymd> F_Ult_Dscto;
  std::optional<Ymd> F_Ult_Int;
  double Cuota = 50000;
  double Tasa_Seg = 0;
  std::string Tp_Ano = "J";

  std::string Cpto_K = "K001";
  std::string Cpto_I;
  double Vlr_I_Exc = 0;
  std::string Cpto_S;
  double Vlr_Min_Seg = 0;
  std::string Cpto_KN = "KN01";

  std::optional<Ymd> F_Ini = Ymd{2026, 6, 1};
  std::optional<Ymd> F_Fin = Ymd{2026, 6, 30};
  double div_seg = 30;
  double fac_seg = 1;
  double dias_p = 30;

  double balance = 400000;
};

// A test usually fills a Loan, passes it to Settle and compares Rows, TraceLines or ServiceCalls.
// The records and the log are those of the calling thread, so the setters, the DORVA call and the
// readers must run on the same thread.
class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed registration is fatal in SetUp, so the test body is skipped, though TearDown still
    // runs.
    ASSERT_EQ(dorva_set_host(standin::Binding()), 0);
    records().ClearLoanRecords();
    records().cpt.ClearRecord();
    // The records keep a pointer to this fixture's own sink, which TearDown has to take back.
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
    // trace_ is destroyed with the fixture while the thread's records live on, so a pointer left
    // here would dangle.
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
    // The casts narrow to 8 and 16 bits without a check: a month of 257 would be stored as 1.
    codec::StoreDate(rec + offset, {static_cast<std::uint8_t>(d.day), static_cast<std::uint8_t>(d.month),
                                    static_cast<std::uint16_t>(d.year)});
  }
  static void ClearDate(unsigned char* rec, int offset) { codec::StoreDate(rec + offset, {}); }
  static codec::PackedDate GetDate(const unsigned char* rec, int offset) {
    return codec::LoadDate(rec + offset);
  }

  // Variables are emptied in SetUp but not in Settle, so one set before Settle is still there
  // during the call and for later calls in the same test.
  static void SetVariable(std::string_view name, std::string_view code, std::string_view value) {
    standin::TheVariables().Set(name, code, value);
  }
  // The balance O_SLDMSP answers for the loan now in MSP and CMP.
  void SetBalance(double balance) {
    // The key is read back from the records, so both codes must be stored first. A test that
    // changes Cpto_K or Prestamo afterwards has to call this again, or the balance stays under the
    // old pair.
    standin::SetCurrentBalance(codec::LoadText(cmp() + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH),
                               codec::LoadText(msp() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH),
                               balance);
  }

  // Fills the records with `loan` and names its balance.
  void Apply(const Loan& l) {
    // Clearing first keeps values of an earlier loan out of this one. To try a field value that
    // Loan cannot express, call Apply, change the record, then call DORVA directly, since Settle
    // would write the fields again.
    records().ClearLoanRecords();
    SetText(msp(), DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH, l.EMPLEADO);
    SetText(msp(), DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH, l.Prestamo);
    SetOptionalDate(msp(), DORVA_MSP_F_PRESTAMO, l.F_Prestamo);
    SetReal(msp(), DORVA_MSP_VLR_PRESTAMO, l.Vlr_Prestamo);
    SetWhole(msp(), DORVA_MSP_AMORTIZACION, l.Amortizacion);
    SetText(msp(), DORVA_MSP_PAG_INTERES, DORVA_MSP_PAG_INTERES_WIDTH, l.Pag_Interes);
    SetReal(msp(), DORVA_MSP_I, l.I);
    SetWhole(msp(), DORVA_MSP_PER_I, l.Per_I);
    SetOptionalDate(msp(), DORVA_MSP_F_ULT_DSCTO, l.F_Ult_Dscto);
    SetOptionalDate(msp(), DORVA_MSP_F_ULT_INT, l.F_Ult_Int);
    SetReal(msp(), DORVA_MSP_CUOTA, l.Cuota);
    SetReal(msp(), DORVA_MSP_TASA_SEG, l.Tasa_Seg);
    SetText(msp(), DORVA_MSP_TP_ANO, DORVA_MSP_TP_ANO_WIDTH, l.Tp_Ano);
    SetText(cmp(), DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH, l.Cpto_K);
    SetText(cmp(), DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH, l.Cpto_I);
    SetReal(cmp(), DORVA_CMP_VLR_I_EXC, l.Vlr_I_Exc);
    SetText(cmp(), DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH, l.Cpto_S);
    SetReal(cmp(), DORVA_CMP_VLR_MIN_SEG, l.Vlr_Min_Seg);
    SetText(cmp(), DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH, l.Cpto_KN);
    SetOptionalDate(cpr(), DORVA_CPR_F_INI, l.F_Ini);
    SetOptionalDate(cpr(), DORVA_CPR_F_FIN, l.F_Fin);
    SetReal(tnm(), DORVA_TNM_DIV_SEG, l.div_seg);
    SetReal(tnm(), DORVA_TNM_FAC_SEG, l.fac_seg);
    SetReal(tnm(), DORVA_TNM_DIAS_P, l.dias_p);
    // Comes last because SetBalance takes its key from the MSP and CMP texts stored above.
    SetBalance(l.balance);
  }
  // Applies `loan` on a fresh queue, trace and log, and calls DORVA.
  void Settle(const Loan& l) {
    // The queue, trace and log are emptied just before the call, so the readers then show this
    // call alone. After two Settle calls Rows holds the second loan's rows; to gather rows over
    // several calls, call DORVA directly.
    Apply(l);
    standin::TheResultsQueue().Clear();
    trace_.lines.clear();
    log().calls.clear();
    DORVA();
  }
  static void SetOptionalDate(unsigned char* rec, int offset, const std::optional<Ymd>& d) {
    if (d) {
      SetDate(rec, offset, *d);
    } else {
      // An absent date is written rather than skipped, so a date already in the field does not
      // remain.
      ClearDate(rec, offset);
    }
  }

  static std::vector<Row> Rows() {
    std::vector<Row> rows;
    const standin::ResultsQueue& q = standin::TheResultsQueue();
    // Each code is copied into a string, so the returned rows stay valid after the queue is
    // cleared or filled again.
    for (std::size_t i = 0; i < q.size(); ++i) rows.push_back({std::string(q.Cpto(i)), q.Valor(i)});
    return rows;
  }
  // Refers to the live list, which the next Settle empties. Copy it to compare the traces of two
  // calls.
  const std::vector<std::string>& TraceLines() const { return trace_.lines; }
  // Names of the services called, in order ("VARCPTGEN:Msp:CtlPag", "O_SLDMSP").
  static std::vector<std::string> ServiceCalls() {
    std::vector<std::string> out;
    for (const auto& c : log().calls) {
      std::string name = c.service;
      // VARCPTGEN gets its first argument added, so that lookups of different variables can be
      // told apart: an argument of "Msp:CtlPag" gives "VARCPTGEN:Msp:CtlPag". Other services
      // appear by name alone, without their arguments.
      if (name == "VARCPTGEN") name.append(":").append(c.args[0]);
      out.push_back(std::move(name));
    }
    return out;
  }

  standin::MemoryTraceSink trace_;
};

}  // namespace dorva::testing

#endif  // DORVA_TESTS_STANDIN_FIXTURE_H_
