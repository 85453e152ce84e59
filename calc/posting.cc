#include "calc/posting.h"

#include <cmath>

namespace dorva::calc {

void Post(const host::HostRecords& records, std::string_view concept_code, double amount) {
  if (!std::isfinite(amount)) return;
  records.AppendResult(host::ConceptCode(concept_code), amount);
}

}  // namespace dorva::calc
