/*
 * Turns a finite amount into one result row; false tells the caller nothing was appended.
 */
#include "calc/posting.h"

#include <cmath>

namespace dorva::calc {

bool Post(const host::HostRecords& records, const host::ConceptCode& concept_code, double amount) {
  if (!std::isfinite(amount)) return false;
  records.AppendResult(concept_code, amount);
  return true;
}

}  // namespace dorva::calc
