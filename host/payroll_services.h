// payroll_services.h: the module's calls of the payroll services, through
// the binding of the call (HostRecords::binding), and the reading of a
// variable's text as a number. Called on the calling thread, within a call.
#ifndef DORVA_HOST_PAYROLL_SERVICES_H_
#define DORVA_HOST_PAYROLL_SERVICES_H_

#include <cstdint>
#include <string_view>

#include "host/concept_code.h"
#include "host/host_binding.h"
#include "host/records.h"

namespace dorva::host {

// VARCPTGEN(name, "No", "No", concept): the variable's text. It stays valid
// until the next service call of this thread.
std::string_view Varcptgen(const Binding& b, const char* name, const ConceptCode& concept_code);

// O_SLDMSP(concept, MSP:Prestamo): the loan's balance, as it comes.
double OSldmsp(const Binding& b, const ConceptCode& concept_code, const MspRecord& msp);

// A variable's text read as a number kept in a byte: without leading and
// trailing spaces it must be a decimal number (optional sign, digits,
// optional fraction, optional exponent), else it reads 0. The value is
// truncated toward zero and its low eight bits kept (two's complement: -1
// gives 255, 256 gives 0); a value beyond 64 bits or not finite gives 0.
std::uint8_t ReadAsNumber(std::string_view text);

}  // namespace dorva::host

#endif  // DORVA_HOST_PAYROLL_SERVICES_H_
