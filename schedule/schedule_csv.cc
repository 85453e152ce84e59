#include "host/real_text.h"
#include "run/results_csv.h"
#include "schedule/schedule_outputs.h"

namespace dorva::schedule {
namespace {

void Real(std::string& out, double v) {
  char buf[host::kMaxRealText];
  out.append(buf, host::FormatReal(v, buf));
}

}  // namespace

ScheduleCsv::ScheduleCsv(platform::OutputFile& out) : out_(out) {
  out_.Write(
      "employee,loan,line,period_start,period_end,due,interest,capital,insurance,balance_before,"
      "balance_after,flag,installment_given,installment_used\n");
}

void ScheduleCsv::Loan(const LoanSchedule& s) {
  std::string prefix;
  run::AppendCsvField(prefix, s.employee);
  prefix.push_back(',');
  run::AppendCsvField(prefix, s.loan);
  prefix.push_back(',');
  for (const PeriodLine& p : s.periods) {
    line_ = prefix;
    line_ += p.skipped ? "skipped," : "period,";
    line_ += run::DayText(p.period.first) + ',' + run::DayText(p.period.last) + ',';
    if (!p.skipped) line_ += p.due ? '1' : '0';
    for (const double v :
         {p.move.interest, p.move.capital, p.move.insurance, p.move.balance_before, p.move.balance_after}) {
      line_.push_back(',');
      Real(line_, v);
    }
    line_.push_back(',');
    line_ += FlagName(p);
    line_.push_back(',');
    if (p.final_installment) {
      Real(line_, p.final_installment->given);
      line_.push_back(',');
      Real(line_, p.final_installment->used);
    } else {
      line_.push_back(',');
    }
    line_.push_back('\n');
    out_.Write(line_);
  }
  line_ = prefix;
  line_ += "total,";
  if (s.paid_off) {
    const run::Period& p = s.periods[*s.paid_off].period;
    line_ += run::DayText(p.first) + ',' + run::DayText(p.last) + ',';
  } else {
    line_ += ",,";
  }
  line_ += std::to_string(s.installments);
  const double before = s.periods.empty() ? 0 : s.periods.front().move.balance_before;
  const double after = s.periods.empty() ? 0 : s.periods.back().move.balance_after;
  for (const double v : {s.interest, s.capital, s.insurance, before, after}) {
    line_.push_back(',');
    Real(line_, v);
  }
  // The total line's flag: the loan's warning, as the JSON names it.
  line_.push_back(',');
  for (const char c : WarningName(s.warning)) line_.push_back(c == ' ' ? '_' : c);
  line_ += ",,\n";
  out_.Write(line_);
}

}  // namespace dorva::schedule
