#include <cmath>

#include "host/real_text.h"
#include "scenario/json_string.h"
#include "schedule/schedule_outputs.h"

namespace dorva::schedule {
namespace {

// A real as JSON: its shortest text, or null when it is not finite.
void Real(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[host::kMaxRealText];
  out.append(buf, host::FormatReal(v, buf));
}

void Key(std::string& out, const char* key) {
  out.push_back('"');
  out += key;
  out += "\":";
}

void Day(std::string& out, run::Day d) {
  out.push_back('"');
  out += run::DayText(d);
  out.push_back('"');
}

}  // namespace

void ScheduleJson::Loan(const LoanSchedule& s) {
  text_.assign(first_ ? "{\"loans\":[\n" : ",\n");
  first_ = false;
  text_ += '{';
  Key(text_, "employee");
  scenario::AppendJsonString(text_, s.employee);
  text_ += ',';
  Key(text_, "loan");
  scenario::AppendJsonString(text_, s.loan);
  text_ += ',';
  Key(text_, "periods");
  text_ += '[';
  for (std::size_t i = 0; i < s.periods.size(); ++i) {
    const PeriodLine& p = s.periods[i];
    if (i > 0) text_ += ',';
    text_ += '{';
    Key(text_, "start");
    Day(text_, p.period.first);
    text_ += ',';
    Key(text_, "end");
    Day(text_, p.period.last);
    text_ += ',';
    Key(text_, "days_paid");
    Real(text_, p.period.days_paid);
    text_ += ',';
    Key(text_, "skipped");
    text_ += p.skipped ? "true," : "false,";
    Key(text_, "due");
    text_ += p.due ? "true," : "false,";
    Key(text_, "interest");
    Real(text_, p.move.interest);
    text_ += ',';
    Key(text_, "capital");
    Real(text_, p.move.capital);
    text_ += ',';
    Key(text_, "insurance");
    Real(text_, p.move.insurance);
    text_ += ',';
    Key(text_, "balance_before");
    Real(text_, p.move.balance_before);
    text_ += ',';
    Key(text_, "balance_after");
    Real(text_, p.move.balance_after);
    text_ += '}';
  }
  text_ += "],";
  Key(text_, "installments");
  text_ += std::to_string(s.installments);
  text_ += ',';
  Key(text_, "interest");
  Real(text_, s.interest);
  text_ += ',';
  Key(text_, "capital");
  Real(text_, s.capital);
  text_ += ',';
  Key(text_, "insurance");
  Real(text_, s.insurance);
  text_ += ',';
  Key(text_, "paid_off");
  if (s.paid_off) {
    text_ += '{';
    Key(text_, "start");
    Day(text_, s.periods[*s.paid_off].period.first);
    text_ += ',';
    Key(text_, "end");
    Day(text_, s.periods[*s.paid_off].period.last);
    text_ += '}';
  } else {
    text_ += "null";
  }
  text_ += ',';
  Key(text_, "warning");
  switch (s.warning) {
    case Warning::kNone:
      text_ += "null";
      break;
    case Warning::kBalanceDoesNotFall:
      text_ += "\"balance does not fall\"";
      break;
    case Warning::kNotPaidOff:
      text_ += "\"not paid off\"";
      break;
  }
  text_ += '}';
  out_.Write(text_);
}

void ScheduleJson::Finish() { out_.Write(first_ ? "{\"loans\":[]}\n" : "\n]}\n"); }

}  // namespace dorva::schedule
