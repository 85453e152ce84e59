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
#include <string_view>

#include "dorva/dorva.h"
#include "host/host_records.h"

namespace dorva::calc {

// A text that keeps at most N characters of whatever is stored into it.
template <std::size_t N>
class ShortText {
 public:
  void assign(std::string_view s) {
    length_ = std::min(s.size(), N);
    std::copy_n(s.data(), length_, chars_.data());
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
    const std::size_t n = std::min(s.size(), N);
    std::copy_n(s.data(), n, chars_.data());
    std::fill(chars_.begin() + static_cast<std::ptrdiff_t>(n), chars_.end(), ' ');
  }
  std::string_view view() const { return {chars_.data(), N}; }

 private:
  std::array<char, N> chars_;
};

inline constexpr std::size_t kShortTextLength = 4;
inline constexpr std::size_t kOpcSegLength = 32;

struct LoanRun {
  explicit LoanRun(const host::HostRecords& r) : records(r) {}

  // The calling thread's records, files and key, and the queue of the call.
  const host::HostRecords records;

  // Switches.
  std::uint8_t Debug = 0;                 // Loc:Debug, trace lines while non-zero
  ShortText<kShortTextLength> CtlPag;     // Loc:CtlPag
  std::uint8_t SePaga = 0;                // Loc:SePaga
  ShortText<kShortTextLength> TpCalcInt;  // LOC:TpCalcInt
  ShortText<kShortTextLength> PerInt;     // Loc:PerInt

  // Working values; "real, date" values hold a DayNumber in a real.
  double CuotaK = 0;
  double VlrInt = 0;
  double MSPF_Ult_Dscto = 0;
  double MSPAmortizacion = 0;
  std::int32_t DiasExc = 0;
  double FCTCTL = 0;
  double FPAGAR = 0;
  double NVAAMO = 0;
  std::int32_t DiaPrd = 0;
  double DiaInt = 0;
  double SldTtl = 0;
  double DiaAno = 0;
  double PrcInt = 0;
  double Saldo = 0;
  double FchFnlInt = 0;
  double VlrSeg = 0;
  PaddedText<kOpcSegLength> OpcSeg;
  double BaseSeg = 0;

  // What the steps decided, for the facts of the call: each step sets its
  // own members as it decides; calc/call_facts fills the rest at the end.
  dorva_call_facts facts{};
};

}  // namespace dorva::calc

#endif  // DORVA_CALC_LOAN_RUN_H_
