// loans_out.h: the loans-out file (--loans-out) written as the run hands
// the loans on, so that the loans need not be held until the run ends: the
// scenario's text before its loans when made, each loan as its call left
// it, the end by Finish. The same bytes as WriteScenario of the settled
// scenario. An observer, used on the thread that hands the outcomes on.
#ifndef DORVA_RUN_LOANS_OUT_H_
#define DORVA_RUN_LOANS_OUT_H_

#include <cstddef>
#include <string>

#include "platform/output_file.h"
#include "run/run_results.h"
#include "scenario/scenario.h"

namespace dorva::run {

class LoansOut : public RunObserver {
 public:
  // `setting`: the scenario's period, payroll type, concepts and
  // variables (its loans are not read).
  LoansOut(const scenario::Scenario& setting, platform::OutputFile& out);

  void Settled(const LoanOutcome& outcome) override;
  // With the batch's loans made as text by the run, only writes them.
  void SettledBatch(const OutcomeBatch& batch) override;
  bool ok() const override { return out_.ok(); }
  // Writes the end of the text, after the last loan.
  void Finish();

 private:
  platform::OutputFile& out_;
  std::size_t loans_ = 0;
  std::string piece_;
};

}  // namespace dorva::run

#endif  // DORVA_RUN_LOANS_OUT_H_
