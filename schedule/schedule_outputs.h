// schedule_outputs.h: the schedule written out, one observer per form: an
// aligned table for a terminal, CSV (RFC 4180, as the results of a run) and
// JSON. Each writes one loan at a time as the schedule hands it on, on the
// schedule's thread, the loan's text made by Append (on any thread, as
// RunSchedule does when given the form); docs/schedule.md shows the
// columns and keys.
#ifndef DORVA_SCHEDULE_SCHEDULE_OUTPUTS_H_
#define DORVA_SCHEDULE_SCHEDULE_OUTPUTS_H_

#include <string>
#include <string_view>

#include "platform/output_file.h"
#include "run/results_csv.h"
#include "schedule/schedule.h"

namespace dorva::schedule {

// The columns, one line per loan and period and one total line per loan:
// employee,loan,line,period_start,period_end,due,interest,capital,
// insurance,balance_before,balance_after,flag,installment_given,
// installment_used. The employee and loan texts in the plain or the
// spreadsheet form of the results CSV (run/results_csv.h).
class ScheduleCsv : public ScheduleObserver, public LoanFormat {
 public:
  explicit ScheduleCsv(platform::OutputFile& out, run::CsvForm form = run::CsvForm::kPlain);
  void Loan(const LoanSchedule& schedule) override;
  void Append(const LoanSchedule& schedule, std::string& text) const override;
  bool ok() const override { return out_.ok(); }

 private:
  platform::OutputFile& out_;
  run::CsvForm form_;
  std::string text_;
};

// {"loans":[{"employee":...,"loan":...,"periods":[...],...}]}, one loan a line.
class ScheduleJson : public ScheduleObserver, public LoanFormat {
 public:
  explicit ScheduleJson(platform::OutputFile& out) : out_(out) {}
  void Loan(const LoanSchedule& schedule) override;
  void Append(const LoanSchedule& schedule, std::string& text) const override;
  // Closes the document; call once after the schedule.
  void Finish();
  bool ok() const override { return out_.ok(); }

 private:
  platform::OutputFile& out_;
  bool first_ = true;
  std::string text_;
};

// Per loan a heading, one aligned line per period, the totals and the
// period in which it is paid off; amounts rounded to `decimals` places and
// grouped (run/money_text.h).
class ScheduleTable : public ScheduleObserver, public LoanFormat {
 public:
  explicit ScheduleTable(platform::OutputFile& out, int decimals = 2) : out_(out), decimals_(decimals) {}
  void Loan(const LoanSchedule& schedule) override;
  void Append(const LoanSchedule& schedule, std::string& text) const override;
  bool ok() const override { return out_.ok(); }

 private:
  platform::OutputFile& out_;
  int decimals_;
  bool first_ = true;
  std::string text_;
};

// The warning of a loan, one line without its end, or "" when it has none;
// it opens with the employee and loan unless `named` is false (a table that
// shows them in columns of their own).
std::string WarningText(const LoanSchedule& schedule, const ScheduleRequest& request, bool named = true);
// The first period whose capital part went beyond the balance, one line
// without its end, or "" when none did; named as WarningText.
std::string BeyondBalanceText(const LoanSchedule& schedule, bool named = true);
// The flag of a period in the outputs: "final_installment" (the rule lowered
// its installment), "beyond_balance" (it ends below 0), or "".
std::string_view FlagName(const PeriodLine& line);
// The warning as the outputs name it ("never paid off"), "" for none.
std::string_view WarningName(Warning warning);

}  // namespace dorva::schedule

#endif  // DORVA_SCHEDULE_SCHEDULE_OUTPUTS_H_
