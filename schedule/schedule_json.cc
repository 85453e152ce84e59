#include <cmath>

#include "host/real_text.h"
#include "scenario/json_string.h"
#include "schedule/schedule_outputs.h"

namespace dorva::schedule {
namespace {

// One JSON object written field by field, a comma before each but the
// first, closed when it goes out of scope; the keys are this file's own,
// never scenario text.
class Object {
 public:
  explicit Object(std::string& out) : out_(out) { out_.push_back('{'); }
  ~Object() { out_.push_back('}'); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Starts the field `key`; its value follows in the returned text.
  std::string& Key(const char* key) {
    if (!first_) out_.push_back(',');
    first_ = false;
    out_.push_back('"');
    out_ += key;
    out_ += "\":";
    return out_;
  }
  // A real: its shortest text, or null when it is not finite.
  void Real(const char* key, double v) {
    std::string& out = Key(key);
    if (!std::isfinite(v)) {
      out += "null";
      return;
    }
    char buf[host::kMaxRealText];
    out.append(buf, host::FormatReal(v, buf));
  }
  void Day(const char* key, run::Day d) {
    std::string& out = Key(key);
    out.push_back('"');
    out += run::DayText(d);
    out.push_back('"');
  }
  void Bool(const char* key, bool b) { Key(key) += b ? "true" : "false"; }
  void Text(const char* key, std::string_view s) { scenario::AppendJsonString(Key(key), s); }

 private:
  std::string& out_;
  bool first_ = true;
};

// The object of one loan, appended to `text`.
void LoanObject(std::string& text, const LoanSchedule& s) {
  Object loan(text);
  loan.Text("employee", s.employee);
  loan.Text("loan", s.loan);
  loan.Key("periods") += '[';
  for (std::size_t i = 0; i < s.periods.size(); ++i) {
    const PeriodLine& p = s.periods[i];
    if (i > 0) text += ',';
    Object line(text);
    line.Day("start", p.period.first);
    line.Day("end", p.period.last);
    line.Real("days_paid", p.period.days_paid);
    line.Bool("skipped", p.skipped);
    line.Bool("due", p.due);
    line.Real("interest", p.move.interest);
    line.Real("capital", p.move.capital);
    line.Real("insurance", p.move.insurance);
    line.Real("balance_before", p.move.balance_before);
    line.Real("balance_after", p.move.balance_after);
    line.Bool("beyond_balance", p.beyond_balance);
    if (p.final_installment) {
      line.Key("final_installment");
      Object lowered(text);
      lowered.Real("given", p.final_installment->given);
      lowered.Real("used", p.final_installment->used);
    } else {
      line.Key("final_installment") += "null";
    }
  }
  text += ']';
  loan.Key("installments") += std::to_string(s.installments);
  loan.Real("interest", s.interest);
  loan.Real("capital", s.capital);
  loan.Real("insurance", s.insurance);
  if (s.paid_off) {
    loan.Key("paid_off");
    Object period(text);
    period.Day("start", s.periods[*s.paid_off].period.first);
    period.Day("end", s.periods[*s.paid_off].period.last);
  } else {
    loan.Key("paid_off") += "null";
  }
  if (s.warning == Warning::kNone) {
    loan.Key("warning") += "null";
  } else {
    loan.Text("warning", WarningName(s.warning));
  }
}

}  // namespace

void ScheduleJson::Loan(const LoanSchedule& s) {
  out_.Write(first_ ? "{\"loans\":[\n" : ",\n");
  first_ = false;
  out_.Write(TextOf(s, text_));
}

void ScheduleJson::Append(const LoanSchedule& s, std::string& text) const { LoanObject(text, s); }

void ScheduleJson::Finish() { out_.Write(first_ ? "{\"loans\":[]}\n" : "\n]}\n"); }

}  // namespace dorva::schedule
