#include "calc/insurance_premium.h"

#include <string_view>

#include "calc/period_days.h"
#include "calc/posting.h"
#include "host/host_records.h"
#include "host/payroll_services.h"
#include "host/text.h"

namespace dorva::calc {
namespace {

constexpr double kPercent = 100.0;
constexpr double kDivisorScale = 1000.0;

// Leaves the premium in VlrSeg for the insurance concept `insurance`
// (CMP:Cpto_S as a code); returns early, VlrSeg at 0, when the
// concept cannot be read, the loan is too small or has no balance, and
// says which in the call's facts.
void ComputePremium(LoanRun& run, const host::ConceptCode& insurance) {
  const host::HostRecords& records = run.records;
  const host::MspRecord msp = records.msp();
  const host::CmpRecord cmp = records.cmp();
  const host::TnmRecord tnm = records.tnm();
  host::CptRecord cpt = records.cpt();

  // The insurance concept, read from the concept file.
  records.ClearConcept();
  cpt.set_Codigo(insurance);
  if (!records.ReadConceptByKey()) {
    run.facts.insurance_outcome = DORVA_INSURANCE_NOT_FOUND;
    return;
  }

  // The loan must exceed the minimum.
  if (!(cmp.Vlr_Min_Seg() < msp.Vlr_Prestamo())) {
    run.facts.insurance_outcome = DORVA_INSURANCE_BELOW_MINIMUM;
    return;
  }

  // Days, balance, option and base.
  run.DiaPrd = run.Period().days_paid;
  run.SldTtl = host::OSldmsp(records.binding(), run.capital_code, msp);
  const std::string_view option =
      host::Varcptgen(records.binding(), "Seguro", cpt.Codigo_Code()).substr(0, kOpcSegLength);
  run.OpcSeg.assign(option);
  run.BaseSeg = msp.Vlr_Prestamo();
  // OpcSeg without its trailing spaces is the option without its own: the
  // switch is tested on the short text, not on the 32 padded characters.
  if (host::SwitchIs(option, "S")) run.BaseSeg = run.SldTtl;

  // No premium without a positive balance, whatever the base.
  if (!(run.SldTtl > 0)) {
    run.facts.insurance_outcome = DORVA_INSURANCE_NO_BALANCE;
    return;
  }

  // Rate as a percentage of the base for the days, scaled.
  const double numerator = msp.Tasa_Seg() / kPercent * run.BaseSeg * run.DiaPrd * tnm.fac_seg();
  run.VlrSeg = numerator / (tnm.div_seg() * kDivisorScale);
  run.facts.insurance_outcome = DORVA_INSURANCE_NOT_POSITIVE;
}

}  // namespace

void InsurancePremium(LoanRun& run) {
  const host::HostRecords& records = run.records;
  const host::CmpRecord cmp = records.cmp();

  run.VlrSeg = 0;
  if (host::IsBlank(cmp.Cpto_S())) {
    run.facts.insurance_outcome = DORVA_INSURANCE_NO_CONCEPT;
    return;
  }
  if (!(records.msp().Tasa_Seg() > 0)) {
    run.facts.insurance_outcome = DORVA_INSURANCE_NO_RATE;
    return;
  }
  const host::ConceptCode insurance = cmp.Cpto_S_Code();
  ComputePremium(run, insurance);
  if (run.VlrSeg > 0 && Post(records, insurance, run.VlrSeg))
    run.facts.insurance_outcome = DORVA_INSURANCE_POSTED;
}

}  // namespace dorva::calc
