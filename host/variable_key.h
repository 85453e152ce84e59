// variable_key.h: the key under which VARCPTGEN finds a variable: its name
// with ASCII letters lower-cased, a NUL, then the first 4 characters of its
// concept without trailing spaces. Two variables of one key are one
// variable. Pure; used by the stand-in's registry and the scenario reader.
//
//   host::VariableKey("Msp:CtlPag", "K001  ") == host::VariableKey("MSP:CTLPAG", "K0019")
#ifndef DORVA_HOST_VARIABLE_KEY_H_
#define DORVA_HOST_VARIABLE_KEY_H_

#include <string>
#include <string_view>

#include "host/concept_code.h"
#include "host/text.h"

namespace dorva::host {

inline std::string VariableKey(std::string_view name, std::string_view concept_code) {
  const std::string_view code = ConceptKey(concept_code);
  std::string key(name.size() + 1 + code.size(), '\0');
  for (std::size_t i = 0; i < name.size(); ++i) key[i] = AsciiToLower(name[i]);
  code.copy(key.data() + name.size() + 1, code.size());
  return key;
}

}  // namespace dorva::host

#endif  // DORVA_HOST_VARIABLE_KEY_H_
