#include "calc/call_facts.h"

namespace dorva::calc {

dorva_call_facts CallFacts(const LoanRun& run) {
  dorva_call_facts f = run.facts;
  f.size = sizeof(dorva_call_facts);
  f.due = run.SePaga;
  // A call that is not due has no interest, installment or capital part:
  // the run state still holds MSP:Cuota in CuotaK then.
  if (run.SePaga != 0) {
    f.interest = run.VlrInt;
    f.capital = run.CuotaK;
    f.insurance = run.VlrSeg;
  }
  return f;
}

}  // namespace dorva::calc
