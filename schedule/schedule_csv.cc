/*
 * Turns loan schedules into CSV: a header row as soon as the output is constructed, then for a
 * loan one row per period and a closing total row. Loan writes the text already made in this same
 * object's form, or has Append make it in text_. Append may run on several threads at once, so it
 * changes nothing but its arguments and locals.
 */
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

ScheduleCsv::ScheduleCsv(platform::OutputFile& out, run::CsvForm form) : out_(out), form_(form) {
  out_.Write(std::string(run::CsvStart(form_)) +
             "employee,loan,line,period_start,period_end,due,interest,capital,insurance,balance_before,"
             "balance_after,flag,installment_given,installment_used\n");
}

void ScheduleCsv::Loan(const LoanSchedule& s) { out_.Write(TextOf(s, text_)); }

void ScheduleCsv::Append(const LoanSchedule& s, std::string& text) const {
  std::string prefix;
  run::AppendCsvField(prefix, s.employee, form_);
  prefix.push_back(',');
  run::AppendCsvField(prefix, s.loan, form_);
  prefix.push_back(',');
  for (const PeriodLine& p : s.periods) {
    text += prefix;
    text += p.skipped ? "skipped," : "period,";
    text += run::DayText(p.period.first);
    text += ',';
    text += run::DayText(p.period.last);
    text += ',';
    // A skipped period leaves the due field empty, so it can't be taken for a settled period with
    // nothing due.
    if (!p.skipped) text += p.due ? '1' : '0';
    for (const double v :
         {p.move.interest, p.move.capital, p.move.insurance, p.move.balance_before, p.move.balance_after}) {
      text.push_back(',');
      Real(text, v);
    }
    text.push_back(',');
    text += FlagName(p);
    text.push_back(',');
    if (p.final_installment) {
      Real(text, p.final_installment->given);
      text.push_back(',');
      Real(text, p.final_installment->used);
    } else {
      // With the comma pushed before the test, this leaves both installment fields empty and keeps
      // the row at 14 fields.
      text.push_back(',');
    }
    text.push_back('\n');
  }
  text += prefix;
  text += "total,";
  if (s.paid_off) {
    const run::Period& p = s.periods[*s.paid_off].period;
    text += run::DayText(p.first) + ',' + run::DayText(p.last) + ',';
  } else {
    // Without a payoff period the total row's two date fields stay empty.
    text += ",,";
  }
  // The number of installments takes the due column.
  text += std::to_string(s.installments);
  const double before = s.periods.empty() ? 0 : s.periods.front().move.balance_before;
  const double after = s.periods.empty() ? 0 : s.periods.back().move.balance_after;
  for (const double v : {s.interest, s.capital, s.insurance, before, after}) {
    text.push_back(',');
    Real(text, v);
  }
  // The total line's flag: the loan's warning, as the JSON names it.
  text.push_back(',');
  // Spaces become underscores: "never paid off" is written never_paid_off.
  for (const char c : WarningName(s.warning)) text.push_back(c == ' ' ? '_' : c);
  text += ",,\n";
}

}  // namespace dorva::schedule
