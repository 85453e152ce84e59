// payroll_services.h: the module's calls of the payroll services, through
// the binding of the call (HostRecords::binding), and the reading of a
// variable's text as a number. Called on the calling thread, within a call.
#ifndef DORVA_HOST_PAYROLL_SERVICES_H_
#define DORVA_HOST_PAYROLL_SERVICES_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "dorva/layout.h"
#include "host/concept_code.h"
#include "host/host_binding.h"
#include "host/records.h"

namespace dorva::host {

// VARCPTGEN(name, "No", "No", concept): the variable's text. It stays valid
// until the next service call of this thread. In line, as O_SLDMSP: a call
// makes up to eight of them.
inline std::string_view Varcptgen(const Binding& b, const char* name, const ConceptCode& concept_code);

// O_SLDMSP(concept, MSP:Prestamo): the loan's balance, as it comes.
inline double OSldmsp(const Binding& b, const ConceptCode& concept_code, const MspRecord& msp);

// A variable's text read as a number kept in a byte: without leading and
// trailing spaces it must be a decimal number (optional sign, digits,
// optional fraction, optional exponent), else it reads 0. The value is
// truncated toward zero and its low eight bits kept (two's complement: -1
// gives 255, 256 gives 0); a value beyond 64 bits or not finite gives 0.
// An empty text, what an unset variable gives, is answered in line.
inline std::uint8_t ReadAsNumber(std::string_view text);

// ---- Implementation ---------------------------------------------------------

namespace detail {
// The fallback arguments every look-up passes, and the fixed values of the
// optional byte arguments.
inline constexpr const char* kNo = "No";
inline constexpr unsigned char kVariableOption = 0;
inline constexpr unsigned char kBalanceOptions[3] = {0, 0, 0};
// ReadAsNumber of a text that is not empty.
std::uint8_t ReadNonEmptyAsNumber(std::string_view text);
}  // namespace detail

inline std::uint8_t ReadAsNumber(std::string_view text) {
  return text.empty() ? 0 : detail::ReadNonEmptyAsNumber(text);
}

inline std::string_view Varcptgen(const Binding& b, const char* name, const ConceptCode& concept_code) {
  std::size_t length = 0;
  const char* text = b.version == DORVA_HOST_VERSION_2
                         ? b.v2.varcptgen(b.v2.context, name, detail::kNo, detail::kNo, concept_code.c_str(),
                                          detail::kVariableOption, &length)
                         : b.v1.varcptgen(name, detail::kNo, detail::kNo, concept_code.c_str(),
                                          detail::kVariableOption, &length);
  // No text reads as the empty text, whatever length came with it.
  return text ? std::string_view(text, length) : std::string_view();
}

inline double OSldmsp(const Binding& b, const ConceptCode& concept_code, const MspRecord& msp) {
  std::array<char, DORVA_MSP_PRESTAMO_WIDTH + 1> spare;
  const char* number = msp.Prestamo(spare);
  if (b.version == DORVA_HOST_VERSION_2) {
    return b.v2.o_sldmsp(b.v2.context, concept_code.c_str(), number, detail::kBalanceOptions[0],
                         detail::kBalanceOptions[1], detail::kBalanceOptions[2]);
  }
  return b.v1.o_sldmsp(concept_code.c_str(), number, detail::kBalanceOptions[0], detail::kBalanceOptions[1],
                       detail::kBalanceOptions[2]);
}

}  // namespace dorva::host

#endif  // DORVA_HOST_PAYROLL_SERVICES_H_
