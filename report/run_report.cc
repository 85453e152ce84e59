#include "report/run_report.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dorva/field_codec.hpp"
#include "host/real_text.h"
#include "host/text.h"
#include "report/html_text.h"
#include "report/page.h"
#include "report/row_roles.h"
#include "report/trace_steps.h"
#include "run/final_installment.h"
#include "scenario/loan_names.h"
#include "scenario/scenario_writer.h"

namespace dorva::report {
namespace {

std::string Clipped(std::string_view s) { return std::string(host::TrimTrailingSpaces(s)); }

std::string ConceptField(const scenario::LoanImage& loan, std::size_t offset, std::size_t width) {
  return Clipped(codec::LoadText(loan.cmp.data() + offset, width));
}

// Reasons with no more loans than this are shown unfolded.
constexpr std::size_t kOpenReasonLoans = 20;

std::string Amount(double v) { return host::RealText(v); }

std::string_view ReasonTitle(Reason r) {
  switch (r) {
    case Reason::kBeyondBalance:
      return "The capital part went beyond the balance: the loan ends below 0";
    case Reason::kFinalInstallment:
      return "The final-installment rule lowered the installment the payroll gave, to pay the loan off "
             "exactly";
    case Reason::kNegativeCapital:
      return "The installment did not cover the interest: a negative capital part was posted under Cpto_KN";
    case Reason::kInstallmentBounded:
      return "The installment was lowered by the bound of normal interest (balance plus interest)";
    case Reason::kInsuranceNotFound:
      return "The insurance concept is missing from the concept file: no premium was charged";
    case Reason::kInterestNotGenerated:
      return "Interest by elapsed days was not generated in this period";
    case Reason::kWriteBack:
      return "The module wrote F_Ult_Int or Per_I back into the loan record";
    case Reason::kChargedWithoutBalance:
      return "A balance of 0 or less was charged again";
  }
  return "";
}

std::string_view ReasonId(Reason r) {
  switch (r) {
    case Reason::kBeyondBalance:
      return "beyond-balance";
    case Reason::kFinalInstallment:
      return "final-installment";
    case Reason::kNegativeCapital:
      return "negative-capital";
    case Reason::kInstallmentBounded:
      return "installment-bounded";
    case Reason::kInsuranceNotFound:
      return "insurance-not-found";
    case Reason::kInterestNotGenerated:
      return "interest-not-generated";
    case Reason::kWriteBack:
      return "write-back";
    case Reason::kChargedWithoutBalance:
      return "charged-without-balance";
  }
  return "";
}

std::string_view RoleOrder(Role r) {
  switch (r) {
    case Role::kInterest:
      return "0";
    case Role::kCapital:
      return "1";
    case Role::kNegativeCapital:
      return "2";
    case Role::kInsurance:
      return "3";
    case Role::kOther:
      return "4";
  }
  return "4";
}

void Text(std::string& out, std::string_view s) { AppendHtml(out, s); }

// The length of a bar of `magnitude` where the largest is `largest` (> 0)
// and takes `full`: at least 1; the whole for the largest, and for a total
// beyond the range of a double ("inf" once read back); 1 for one that is
// not a number (a row that was not finite).
int BarWidth(double magnitude, double largest, int full) {
  if (std::isnan(magnitude)) return 1;
  if (!(magnitude < largest)) return full;
  return std::max(1, static_cast<int>(magnitude / largest * full));
}

std::string_view InsuranceWords(unsigned outcome) {
  switch (outcome) {
    case DORVA_INSURANCE_NO_CONCEPT:
      return "no insurance concept";
    case DORVA_INSURANCE_NO_RATE:
      return "no insurance rate";
    case DORVA_INSURANCE_NOT_FOUND:
      return "the insurance concept is not in the concept file";
    case DORVA_INSURANCE_BELOW_MINIMUM:
      return "the loan amount is not above the insurance minimum";
    case DORVA_INSURANCE_NO_BALANCE:
      return "no balance to insure";
    case DORVA_INSURANCE_NOT_POSITIVE:
      return "the premium is not positive";
    default:
      return "";
  }
}

// What a call decided and posted, in words: the facts it reported and its
// rows by role.
std::string CallOutcome(const run::LoanOutcome& o, const std::vector<Role>& roles) {
  std::string out;
  auto sentence = [&out](std::string_view s) {
    if (!out.empty()) out += "; ";
    out += s;
  };
  if (o.has_facts) {
    const dorva_call_facts& f = o.facts;
    sentence(f.due != 0 ? "due" : "not due");
    if (f.interest_method == DORVA_INTEREST_BY_DAYS) {
      sentence(f.interest_generated != 0 ? "interest by elapsed days"
                                         : "interest by elapsed days, not generated");
    }
    if (f.interest_method == DORVA_INTEREST_NORMAL) sentence("normal interest for the period");
    if (o.final_installment) {
      sentence("the installment " + host::RealText(o.final_installment->given) + " lowered to " +
               host::RealText(o.final_installment->used) + " by the final-installment rule");
    }
    if (f.installment_bounded != 0) sentence("the installment lowered to " + host::RealText(f.installment));
  }
  for (std::size_t i = 0; i < o.rows.size(); ++i) {
    std::string row(RoleName(roles[i]));
    row += " " + host::RealText(o.rows[i].amount) + " under ";
    row += host::TrimTrailingSpaces(o.rows[i].concept_code());
    sentence(row);
  }
  if (o.has_facts && o.facts.due != 0) {
    const std::string_view insurance = InsuranceWords(o.facts.insurance_outcome);
    if (!insurance.empty()) sentence(insurance);
  }
  if (o.rows.empty()) sentence("no row posted");
  return out;
}

}  // namespace

RunReport::RunReport(const scenario::Scenario& s, std::string scenario_name, RunReportLimits limits)
    : scenario_(s), scenario_name_(std::move(scenario_name)), limits_(limits) {}

void RunReport::Settled(const run::LoanOutcome& o) {
  ++loans_;
  const scenario::LoanImage& loan = *o.after;
  AssignRoles(o, roles_);

  const double balance = loan.balance;
  const bool posted = !o.rows.empty();
  const bool in_table = table_.size() < limits_.table_loans;
  // The loan's own figures are worked out only for the page's table and
  // for a balance charged again; the totals take every row.
  const bool loan_figures = in_table || (posted && balance <= 0);
  DecimalTotal interest, capital, insurance, total;
  bool negative_capital = false;
  double negative_amount = 0;
  for (std::size_t i = 0; i < o.rows.size(); ++i) {
    const run::PostedRow& row = o.rows[i];
    const Role role = roles_[i];
    ++rows_;
    // The code as the CSV shows it (trailing spaces removed), packed with
    // the role into one key.
    const std::string_view code = host::TrimTrailingSpaces(row.concept_code());
    std::uint64_t key = static_cast<std::uint64_t>(role) << 40 | std::uint64_t{code.size()} << 32;
    for (std::size_t c = 0; c < code.size() && c < 4; ++c)
      key |= std::uint64_t{static_cast<unsigned char>(code[c])} << (8 * c);
    auto [it, fresh] = total_index_.try_emplace(key, totals_.size());
    if (fresh) totals_.push_back({role, std::string(code), 0, {}});
    Total& t = totals_[it->second];
    ++t.rows;
    t.amount.Add(row.amount);
    if (role == Role::kNegativeCapital) {
      negative_capital = true;
      negative_amount = row.amount;
    }
    if (!loan_figures) continue;
    switch (role) {
      case Role::kInterest:
        interest.Add(row.amount);
        total.Add(row.amount);
        break;
      case Role::kCapital:
        capital.Add(row.amount);
        total.Add(row.amount);
        break;
      case Role::kNegativeCapital:
        capital.Subtract(row.amount);
        total.Subtract(row.amount);
        break;
      case Role::kInsurance:
        insurance.Add(row.amount);
        total.Add(row.amount);
        break;
      case Role::kOther:
        total.Add(row.amount);
        break;
    }
  }

  int due = -1;
  if (o.has_facts) {
    ++with_facts_;
    due = o.facts.due != 0 ? 1 : 0;
    due_ += o.facts.due != 0;
  }

  // Counts the loan under reason `r`; lists it, with the detail `detail()`
  // makes, while the reason has room.
  unsigned reasons = 0;
  auto note = [&](Reason r, const auto& detail) {
    const auto i = static_cast<std::size_t>(r);
    reasons |= 1U << i;
    if (reason_counts_[i]++ < limits_.reason_loans) {
      reason_loans_[i].push_back(
          {std::string(scenario::EmployeeCode(loan)), std::string(scenario::LoanNumber(loan)), detail()});
    }
  };
  if (o.has_facts && run::DeductsBeyondBalance(o.facts, balance)) {
    note(Reason::kBeyondBalance, [&] {
      const double part = run::CapitalDeducted(o.facts);
      return "balance " + Amount(balance) + ", capital part " + Amount(part) + ": ends at " +
             Amount(balance - part);
    });
  }
  if (o.final_installment) {
    note(Reason::kFinalInstallment, [&] {
      return "installment " + Amount(o.final_installment->used) + " instead of " +
             Amount(o.final_installment->given) + ", paying off the balance " + Amount(balance);
    });
  }
  if (negative_capital) {
    note(Reason::kNegativeCapital, [&] {
      return "capital part -" + Amount(negative_amount) + ", posted as " + Amount(negative_amount) +
             " under " + ConceptField(loan, DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH);
    });
  }
  if (o.has_facts && o.facts.installment_bounded) {
    note(Reason::kInstallmentBounded,
         [&] { return "installment " + Amount(o.facts.installment) + " after the bound"; });
  }
  if (o.has_facts && o.facts.insurance_outcome == DORVA_INSURANCE_NOT_FOUND) {
    note(Reason::kInsuranceNotFound, [&] {
      return "insurance concept " + ConceptField(loan, DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH) +
             " is not in the concept file";
    });
  }
  if (o.has_facts && o.facts.interest_method == DORVA_INTEREST_BY_DAYS && !o.facts.interest_generated) {
    note(Reason::kInterestNotGenerated,
         [] { return std::string("the next interest date lies after the period"); });
  }
  if (!o.write_backs.empty()) {
    note(Reason::kWriteBack, [&] {
      std::string detail;
      for (const run::WriteBack& w : o.write_backs) {
        if (!detail.empty()) detail += "; ";
        detail.append(w.field);
        detail += ": ";
        detail += w.before.empty() ? "(none)" : w.before;
        detail += " \u2192 ";
        detail += w.after.empty() ? "(none)" : w.after;
      }
      return detail;
    });
  }
  if (posted && balance <= 0 && (!o.has_facts || o.facts.due != 0)) {
    note(Reason::kChargedWithoutBalance,
         [&] { return "balance " + Amount(balance) + ", deducted " + total.Text(); });
  }

  if (in_table) {
    auto text = [](const DecimalTotal& t) { return t.empty() ? std::string() : t.Text(); };
    table_.push_back({std::string(scenario::EmployeeCode(loan)), std::string(scenario::LoanNumber(loan)), due,
                      text(interest), text(capital), text(insurance), total.Text(), reasons});
  }
  if (!o.trace.empty()) {
    if (traced_++ < limits_.traced_loans) {
      traced_loans_.push_back(
          {std::string(scenario::EmployeeCode(loan)), std::string(scenario::LoanNumber(loan)),
           std::string(codec::LoadText(loan.msp.data() + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH)),
           CallOutcome(o, roles_), std::string(o.trace)});
    }
  }
}

void RunReport::WriteGlance(std::string& out) const {
  out += "<section id=\"glance\"><h2>The run at a glance</h2>\n<div class=\"figures\">\n";
  AppendFigure(out, "count-loans", "Loans", loans_);
  if (with_facts_ == loans_) {
    AppendFigure(out, "count-due", "Due", due_);
    AppendFigure(out, "count-not-due", "Not due", loans_ - due_);
  } else {
    out +=
        "<p class=\"note\">The module did not report which installments were due (binding version 1).</p>\n";
  }
  AppendFigure(out, "count-rows", "Rows posted", rows_);
  out += "</div>\n";
  out += final_installment_
             ? "<p class=\"note\" id=\"final-installment\">The final-installment rule was on: a call whose "
               "capital part went beyond the balance was made again with a lower installment, to pay the "
               "loan off exactly.</p>\n"
             : "<p class=\"note\" id=\"final-installment\">The final-installment rule was off: every "
               "installment is the one the payroll gave.</p>\n";

  std::vector<const Total*> order;
  for (const Total& t : totals_) order.push_back(&t);
  std::sort(order.begin(), order.end(), [](const Total* a, const Total* b) {
    return std::pair(a->role, a->code) < std::pair(b->role, b->code);
  });
  out +=
      "<table id=\"totals\"><caption>Total per concept code</caption>\n"
      "<thead><tr><th>Concept</th><th>Role</th><th class=\"num\">Rows</th>"
      "<th class=\"num\">Total</th></tr></thead>\n<tbody>\n";
  for (const Total* t : order) {
    out += "<tr data-concept=\"";
    Text(out, t->code);
    out += "\" data-role=\"";
    out += RoleName(t->role);
    out += "\"><td class=\"code\">";
    Text(out, t->code);
    out += "</td><td>";
    out += RoleName(t->role);
    out += "</td><td class=\"num\">";
    out += std::to_string(t->rows);
    out += "</td><td class=\"num total\">";
    out += t->amount.Text();
    out += "</td></tr>\n";
  }
  out += "</tbody>\n<tfoot><tr><th colspan=\"2\">All rows</th><td class=\"num\">";
  out += std::to_string(rows_);
  out += "</td><td class=\"num\" id=\"total-all\">";
  DecimalTotal all_rows;  // the sum of the totals: no row is summed twice
  for (const Total& t : totals_) all_rows.Add(t.amount);
  out += all_rows.Text();
  out +=
      "</td></tr></tfoot></table>\n"
      "<p class=\"legend\">Totals are exact sums of the amounts as the results CSV shows them; a "
      "spreadsheet's "
      "sum of the amount column gives the same figure; open the results in a spreadsheet as "
      "<code>dorva run --spreadsheet-safe</code> writes them, where no employee or loan text can become a "
      "formula. A code used in several roles shows under each. "
      "Negative capital parts are posted, and summed, as their absolute value.</p>\n";
  WriteRoleChart(out, order);
  out += "</section>\n";
}

void RunReport::WriteRoleChart(std::string& out, const std::vector<const Total*>& order) const {
  // One bar per concept and role, its length in proportion to its total.
  double largest = 0;
  for (const Total* t : order) {
    const double magnitude = std::fabs(std::strtod(t->amount.Text().c_str(), nullptr));
    if (magnitude > largest) largest = magnitude;
  }
  if (order.empty() || !(largest > 0)) return;
  constexpr int kBarHeight = 22, kLabelWidth = 190, kBarWidth = 420;
  const int height = static_cast<int>(order.size()) * kBarHeight + 8;
  out += "<figure class=\"chart\"><svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"";
  out += std::to_string(kLabelWidth + kBarWidth + 120);
  out += "\" height=\"";
  out += std::to_string(height);
  out += "\" aria-label=\"Total per concept code\">\n";
  int y = 4;
  for (const Total* t : order) {
    const std::string amount = t->amount.Text();
    const int width = BarWidth(std::fabs(std::strtod(amount.c_str(), nullptr)), largest, kBarWidth);
    out += "<text x=\"0\" y=\"" + std::to_string(y + 15) + "\">";
    Text(out, t->code);
    out += " \u00b7 ";
    out += RoleName(t->role);
    out += "</text><rect class=\"role-";
    out += RoleOrder(t->role);
    out += "\" x=\"" + std::to_string(kLabelWidth) + "\" y=\"" + std::to_string(y + 3) + "\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(kBarHeight - 6) + "\"/>";
    out +=
        "<text x=\"" + std::to_string(kLabelWidth + width + 6) + "\" y=\"" + std::to_string(y + 15) + "\">";
    out += amount;
    out += "</text>\n";
    y += kBarHeight;
  }
  out += "</svg><figcaption>Total per concept code and role</figcaption></figure>\n";
}

void RunReport::WriteReasons(std::string& out) const {
  out += "<section id=\"look\"><h2>What to look at</h2>\n";
  bool any = false;
  for (std::size_t i = 0; i < kReasons; ++i) {
    const std::size_t count = reason_counts_[i];
    if (count == 0) continue;
    any = true;
    const auto r = static_cast<Reason>(i);
    // A long list starts folded, so that the page keeps its shape.
    out += "<details class=\"reason\" id=\"reason-";
    out += ReasonId(r);
    out += count <= kOpenReasonLoans ? "\" open><summary>" : "\"><summary>";
    out += ReasonTitle(r);
    out += " <span class=\"count\">";
    out += std::to_string(count);
    out += count == 1 ? " loan" : " loans";
    out += "</span></summary>\n";
    if (count > reason_loans_[i].size()) {
      out += "<p class=\"note\">The first " + std::to_string(reason_loans_[i].size()) + " of " +
             std::to_string(count) + " loans:</p>\n";
    }
    AppendLoanList(out, reason_loans_[i]);
    out += "</details>\n";
  }
  if (!any) out += "<p>Nothing: every loan was settled the ordinary way.</p>\n";
  if (with_facts_ != loans_) {
    out +=
        "<p class=\"note\">Without the facts of each call (binding version 2) the bound of normal interest, "
        "a "
        "missing insurance concept and interest not generated cannot be told.</p>\n";
  }
  out += "</section>\n";
}

void RunReport::WriteTable(std::string& out) const {
  out += "<section id=\"loans-section\"><h2>Every loan</h2>\n";
  if (table_.size() < loans_) {
    out += "<p class=\"note\" id=\"table-sample\">The table holds the first " +
           std::to_string(table_.size()) + " loans of the scenario, of " + std::to_string(loans_) +
           "; the totals above and the reasons are over all loans.</p>\n";
  }
  AppendTableControls(out);
  out +=
      "<table id=\"loans\" data-unit=\"loans\"><thead><tr>"
      "<th>Employee</th><th>Loan</th><th data-kind=\"yesno\">Due</th>"
      "<th data-kind=\"num\" class=\"num\">Interest</th><th data-kind=\"num\" class=\"num\">Capital</th>"
      "<th data-kind=\"num\" class=\"num\">Insurance</th><th data-kind=\"num\" class=\"num\">Total</th>"
      "<th data-kind=\"flags\">Look at</th></tr></thead><tbody></tbody></table>\n"
      "<p class=\"legend\">Total: interest plus capital plus insurance. A negative capital part (the "
      "installment did not cover the interest) shows as a negative capital and is taken off the total, "
      "although the row posts it as a positive amount under Cpto_KN. Click a heading to sort.</p>\n"
      "<script type=\"application/json\" id=\"loan-data\">[";
  bool first = true;
  for (const TableLoan& l : table_) {
    if (!first) out.push_back(',');
    first = false;
    out.push_back('[');
    AppendScriptString(out, l.employee);
    out.push_back(',');
    AppendScriptString(out, l.loan);
    out.push_back(',');
    out += l.due < 0 ? "null" : std::to_string(l.due);
    for (const std::string* s : {&l.interest, &l.capital, &l.insurance, &l.total}) {
      out.push_back(',');
      AppendScriptString(out, *s);
    }
    out.push_back(',');
    out += std::to_string(l.reasons);
    out.push_back(']');
    out.push_back('\n');
  }
  out += "]</script>\n<script type=\"application/json\" id=\"reason-names\">[";
  for (std::size_t i = 0; i < kReasons; ++i) {
    if (i > 0) out.push_back(',');
    AppendScriptString(out, ReasonId(static_cast<Reason>(i)));
  }
  out += "]</script>\n</section>\n";
}

void RunReport::WriteWhy(std::string& out) const {
  out += "<section id=\"why\"><h2>Why</h2>\n";
  if (traced_ == 0) {
    out +=
        "<p>No loan of this run had its trace switches on (Msp:DebugDORVA, MSP:DebugInt).</p>\n</section>\n";
    return;
  }
  out += "<p>The trace lines of each loan whose trace switches were on, laid out step by step.";
  if (traced_ > traced_loans_.size()) {
    out += " The first " + std::to_string(traced_loans_.size()) + " of " + std::to_string(traced_) +
           " traced loans.";
  }
  out += "</p>\n";
  TraceStep step;
  for (const Traced& t : traced_loans_) {
    out += "<details class=\"traced\" open><summary><span class=\"code\">";
    Text(out, t.employee);
    out += "</span> <span class=\"code\">";
    Text(out, t.loan);
    out += "</span></summary>\n<p class=\"outcome\">";
    Text(out, t.outcome);
    out += "</p>\n";
    std::string_view rest = t.trace;
    bool open_step = false;
    CallStep current{};
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      const bool known = ReadTraceLine(line, {t.employee_field, t.loan}, step);
      if (known && (!open_step || step.step != current)) {
        if (open_step) out += "</div>\n";
        out += "<div class=\"step\"><h4>";
        out += StepName(step.step);
        out += "</h4>\n";
        open_step = true;
        current = step.step;
      }
      out += "<table class=\"trace-line\"><caption>";
      out += known ? step.title : "A trace line of another shape";
      out += "</caption>\n";
      if (known) {
        for (const TraceValue& v : step.values) {
          out += "<tr><th class=\"code\">";
          Text(out, v.name);
          out += "</th><td class=\"code value\">";
          Text(out, v.value);
          out += "</td><td>";
          Text(out, v.meaning);
          out += "</td></tr>\n";
        }
      }
      out += "<tr class=\"raw\"><td colspan=\"3\"><code>";
      Text(out, line);
      out += "</code></td></tr></table>\n";
    }
    if (open_step) out += "</div>\n";
    out += "</details>\n";
  }
  out += "</section>\n";
}

std::string RunReport::Page() const {
  std::string out;
  out.reserve(table_.size() * 96 + std::size_t{64} * 1024);
  const codec::PackedDate start = codec::LoadDate(scenario_.cpr.data() + DORVA_CPR_F_INI);
  const codec::PackedDate end = codec::LoadDate(scenario_.cpr.data() + DORVA_CPR_F_FIN);
  auto day = [](codec::PackedDate d) {
    return d.IsEmpty() ? std::string("(no date)") : scenario::DateText(d);
  };
  const std::string period = day(start) + " to " + day(end);
  std::string title = "Payroll run ";
  title += period;
  BeginPage(out, title);
  out += "<header><h1>Payroll run <span id=\"period\">";
  Text(out, period);
  out += "</span></h1><p>Scenario <span class=\"code\" id=\"scenario-name\">";
  Text(out, scenario_name_);
  out += "</span></p></header>\n<main>\n";
  WriteGlance(out);
  WriteReasons(out);
  WriteTable(out);
  WriteWhy(out);
  out += "</main>\n";
  EndPage(out, kTableScript);
  return out;
}

}  // namespace dorva::report
