/*
 * Gates, computes and posts the interest of a due installment. A blank interest concept or a
 * payment mode other than A or V ends the step with VlrInt as the caller left it. Otherwise the
 * concept's own switches pick one method, which leaves its result in VlrInt, both for the row
 * posted here and for the caller's split of the installment.
 */
#include "calc/interest_step.h"

#include "calc/interest_by_days.h"
#include "calc/normal_interest.h"
#include "calc/posting.h"
#include "host/host_records.h"
#include "host/payroll_services.h"
#include "host/text.h"

namespace dorva::calc {
namespace {

// Reads the method and the new trace switch for the interest concept
// `interest` (CMP:Cpto_I as a code) and runs the one method they select.
void MethodChoice(LoanRun& run, const host::ConceptCode& interest) {
  const host::HostRecords& records = run.records;

  run.TpCalcInt.assign(host::Varcptgen(records.binding(), "MSP:TpCalcInt", interest));
  // Replaces the trace switch the driver read under the capital concept, so from here on tracing
  // depends on the interest concept's setting alone.
  run.Debug = host::ReadAsNumber(host::Varcptgen(records.binding(), "MSP:DebugInt", interest));
  if (run.Debug != 0) {
    host::TraceLine line;
    line.Literal(" MSP:EMPLEADO ")
        .Text(records.msp().EMPLEADO())
        .Literal(" LOC:TpCalcInt ")
        .Text(run.TpCalcInt.view());
    records.AppendTrace(line);
  }
  if (host::SwitchIs(run.TpCalcInt.view(), "N")) {
    NormalInterest(run);
  } else {
    InterestByDays(run);
  }
}

}  // namespace

void InterestStep(LoanRun& run) {
  const host::HostRecords& records = run.records;
  const host::CmpRecord cmp = records.cmp();
  const std::string_view mode = records.msp().Pag_Interes();

  if (host::IsBlank(cmp.Cpto_I())) return;
  if (!host::EqualsIgnoringTrailingSpaces(mode, "A") && !host::EqualsIgnoringTrailingSpaces(mode, "V"))
    return;
  const host::ConceptCode interest = cmp.Cpto_I_Code();
  MethodChoice(run, interest);
  if (run.VlrInt > 0) Post(records, interest, run.VlrInt);
}

}  // namespace dorva::calc
