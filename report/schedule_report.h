// schedule_report.h: ScheduleReport, the HTML report of a schedule: one
// self-contained page with the schedule at a glance, the balance of each
// loan over the periods as a line chart (a few loans at a time, chosen from
// a list), the deduction per period stacked by interest, capital and
// insurance, and every loan and period in a table. An observer of the
// schedule: fed each loan's schedule in scenario order on the schedule's
// thread, then asked for the page.
#ifndef DORVA_REPORT_SCHEDULE_REPORT_H_
#define DORVA_REPORT_SCHEDULE_REPORT_H_

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "report/money_cells.h"
#include "report/page.h"
#include "run/decimal_total.h"
#include "schedule/schedule.h"

namespace dorva::report {

// How much of a large schedule the page holds in full; the totals, the
// deduction per period and the counts are always over every loan.
struct ScheduleReportLimits {
  std::size_t chart_loans = 500;     // the first loans, in the list of the balance chart
  std::size_t table_lines = 50000;   // the first loan periods in the table
  std::size_t warning_loans = 1000;  // the first loans listed with a warning
};

class ScheduleReport : public schedule::ScheduleObserver {
 public:
  // Amounts are shown rounded to `decimals` places (run/money_text.h).
  ScheduleReport(std::string scenario_name, const schedule::ScheduleRequest& request,
                 ScheduleReportLimits limits = {}, int decimals = 2);

  void Loan(const schedule::LoanSchedule& s) override;

  std::string Page() const;

 private:
  struct PeriodSums {
    run::Period period;
    std::size_t loans = 0;  // loans settled in it
    MoneyTotal interest, capital, insurance;
  };
  struct Line {
    std::string employee, loan, period;
    std::string due;  // "yes", "no" or "skipped"
    std::string interest, capital, insurance, before, after;
  };
  struct Series {
    std::string employee, loan;
    std::vector<std::pair<run::Day, double>> balance;  // at the start, then after each period
  };

  void WriteGlance(std::string& out) const;
  void WriteBalanceChart(std::string& out) const;
  void WriteDeductionChart(std::string& out) const;
  void WriteTable(std::string& out) const;
  void WriteWhy(std::string& out) const;

  std::string scenario_name_;
  const schedule::ScheduleRequest& request_;
  ScheduleReportLimits limits_;
  int decimals_;

  std::size_t loans_ = 0;
  std::size_t loan_periods_ = 0;
  std::size_t paid_off_ = 0;
  std::size_t never_paid_off_ = 0;
  std::size_t lowered_ = 0;  // loans whose last installment the final-installment rule lowered
  std::size_t installments_ = 0;
  std::map<run::Day, PeriodSums> periods_;  // by first day
  std::vector<Line> lines_;
  std::size_t lines_seen_ = 0;
  std::vector<Series> series_;
  // The periods of the loans explained on request, with their trace.
  struct Explained {
    std::string employee, loan, period, trace;
  };
  std::vector<Explained> explained_;
  std::size_t warnings_ = 0;
  std::vector<ListedLoan> warned_;
};

}  // namespace dorva::report

#endif  // DORVA_REPORT_SCHEDULE_REPORT_H_
