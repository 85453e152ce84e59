// loan_run.h: LoanRun, the switches and working values that the steps of
// one call of DORVA share. Made fresh at the start of each call and
// discarded at its end; used only by that call, on its thread. It carries
// the call's records, looked up once by DORVA, and the facts the call
// reports to the host beyond its rows.
#ifndef DORVA_CALC_LOAN_RUN_H_
#define DORVA_CALC_LOAN_RUN_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "calc/period_days.h"
#include "dorva/dorva.h"
#include "host/host_records.h"

namespace dorva::calc {

// A text that keeps at most N characters of whatever is stored into it.
template <std::size_t N>
class ShortText {
 public:
  // Character by character: N is a few characters, fewer than a call to
  // copy them would cost.
  void assign(std::string_view s) {
    length_ = std::min(s.size(), N);
    for (std::size_t i = 0; i < N; ++i) chars_[i] = i < length_ ? s[i] : '\0';
  }
  std::string_view view() const { return {chars_.data(), length_}; }

 private:
  std::array<char, N> chars_{};
  std::size_t length_ = 0;
};

// A text of exactly N characters: what is stored is cut or space-padded.
template <std::size_t N>
class PaddedText {
 public:
  PaddedText() { chars_.fill(' '); }
  void assign(std::string_view s) {
    chars_.fill(' ');
    std::copy_n(s.data(), std::min(s.size(), N), chars_.data());
  }
  std::string_view view() const { return {chars_.data(), N}; }

 private:
  std::array<char, N> chars_;
};

inline constexpr std::size_t kShortTextLength = 4;
inline constexpr std::size_t kOpcSegLength = 32;

// Amounts are in the loan's currency; dates are DayNumbers, held in a real
// where the steps compute with them as reals. A field is set by the step
// of its group unless it names another.
struct LoanRun {
  explicit LoanRun(const host::HostRecords& r) : records(r) {}

  // The calling thread's records, files and key, and the queue of the call.
  const host::HostRecords records;
  // CMP:Cpto_K as a concept code, read once by the driver: the concept of
  // most look-ups, of every balance and of the capital row. The host keeps
  // its records as they are until the call returns (dorva.h).
  host::ConceptCode capital_code;

  // Switches.
  std::uint8_t Debug = 0;                 // Loc:Debug: trace lines while non-zero; driver, then method choice
  ShortText<kShortTextLength> CtlPag;     // Loc:CtlPag: "Msp:CtlPag", 4 characters; driver
  std::uint8_t SePaga = 0;                // Loc:SePaga: 1 when an installment is due, else 0; due control
  ShortText<kShortTextLength> TpCalcInt;  // LOC:TpCalcInt: "MSP:TpCalcInt", 4 characters; method choice
  ShortText<kShortTextLength> PerInt;     // Loc:PerInt: "Msp:PerInt", 4 characters; normal interest

  // Installment and interest.
  double CuotaK = 0;  // the installment MSP:Cuota (driver), lowered by normal interest's bound, less VlrInt
                      // (driver): the capital part that the capital posting posts
  double VlrInt = 0;  // interest of the call, whole units, 0 or more; driver (0), then the interest method

  // Due control.
  double MSPF_Ult_Dscto = 0;   // last deduction date MSP:F_Ult_Dscto, or MSP:F_Prestamo when none; date
  double MSPAmortizacion = 0;  // MSP:Amortizacion, days from one installment to the next
  std::int32_t DiasExc = 0;    // February allowance, days; due control and interest by days
  double FCTCTL = 0;           // control date: CPR:F_Fin plus DiasExc; date
  double FPAGAR = 0;           // next installment date: MSPF_Ult_Dscto plus the installment days; date
  double NVAAMO = 0;           // days from MSPF_Ult_Dscto to FCTCTL, set only when the installment is due

  // Interest methods (and the insurance step, for DiaPrd and SldTtl).
  std::int32_t DiaPrd = 0;  // days of the period counted, no more than tnm:dias_p (or MSP:Amortizacion)
  double DiaInt = 0;        // days of interest, calendar or 30/360
  double SldTtl = 0;     // balance charged: O_SLDMSP less CMP:Vlr_I_Exc, whole units (insurance: unrounded)
  double DiaAno = 0;     // days of the interest year, 365.25 or 360
  double PrcInt = 0;     // fraction of SldTtl charged: MSP:I / 100 / DiaAno x DiaInt
  double Saldo = 0;      // balance as O_SLDMSP returns it; interest by days, capital posting
  double FchFnlInt = 0;  // last day of interest: CPR:F_Fin or the DiaPrd-th day; date; interest by days

  // Insurance step.
  double VlrSeg = 0;                 // the premium, unrounded; 0 when the step ends before computing it
  PaddedText<kOpcSegLength> OpcSeg;  // "Seguro" for the insurance concept, 32 characters space-padded
  double BaseSeg = 0;                // base of the premium: SldTtl when OpcSeg says S, else MSP:Vlr_Prestamo

  // The period and its days paid, read from CPR:RECORD and TNM:RECORD by
  // the first step that counts them (interest, then insurance) and kept
  // for the others: the host keeps its records as they are until the
  // call returns (dorva.h), and the module never writes these two.
  const PaidPeriod& Period() {
    if (!paid_period_) paid_period_ = ReadPaidPeriod(records.cpr(), records.tnm());
    return *paid_period_;
  }

  // What the steps decided, for the facts of the call: each step sets its
  // own members as it decides; calc/call_facts fills the rest at the end.
  dorva_call_facts facts{};

 private:
  std::optional<PaidPeriod> paid_period_;
};

}  // namespace dorva::calc

#endif  // DORVA_CALC_LOAN_RUN_H_
