/*
 * Builds the text lines for one loan call from two sources, the call's numeric facts and the
 * values found in its text trace. The facts decide which lines appear and give the posted amounts;
 * the trace serves to show how the interest was worked out. LoanInWords adds its lines in a fixed
 * order, from the due control down to the posted rows, and stops early for a loan that is not due.
 * The wording comes from the words functions, so the code here picks a line and fills in its
 * values.
 */
#include "explain/loan_words.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>

#include "dorva/field_codec.hpp"
#include "explain/loan_words_text.h"
#include "explain/trace_steps.h"
#include "host/text.h"
#include "run/money_text.h"
#include "scenario/loan_names.h"

namespace dorva::explain {
namespace {

// Reads from the loan's cmp record, so the offset must be a DORVA_CMP_ one; an msp offset would
// pick up unrelated bytes.
std::string Field(const scenario::LoanImage& loan, std::size_t offset, std::size_t width) {
  return std::string(host::TrimTrailingSpaces(codec::LoadText(loan.cmp.data() + offset, width)));
}

// The values of the call's trace lines by step title and name: the first
// of each.
using TraceValues = std::map<std::pair<std::string, std::string>, std::string>;

// Walks the trace one line at a time and keeps the values of the lines ReadTraceLine accepts for
// this employee and loan. The employee is passed at its full field width, with no trimming here.
TraceValues ReadTrace(const run::LoanOutcome& o) {
  TraceValues values;
  const scenario::LoanImage& loan = *o.after;
  const std::string employee(codec::LoadText(loan.msp.data() + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH));
  const std::string number(scenario::LoanNumber(loan));
  TraceStep step;
  std::string_view rest = o.trace;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // The last line may lack its newline. Without the npos case, end + 1 would wrap to 0, nothing
    // would be removed and the loop would not end.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!ReadTraceLine(line, {employee, number}, step)) continue;
    // The texts are copied into the map because step is filled again by the next line; try_emplace
    // leaves a value already stored under the same title and name untouched.
    for (const TraceValue& v : step.values)
      values.try_emplace({std::string(step.title), std::string(v.name)}, std::string(v.value));
  }
  return values;
}

// The line of an insurance outcome other than a premium posted; empty for
// one the module does not report.
std::string InsuranceLine(unsigned outcome) {
  switch (outcome) {
    case DORVA_INSURANCE_NO_CONCEPT:
      return words::InsuranceNoConcept();
    case DORVA_INSURANCE_NO_RATE:
      return words::InsuranceNoRate();
    case DORVA_INSURANCE_NOT_FOUND:
      return words::InsuranceNotFound();
    case DORVA_INSURANCE_BELOW_MINIMUM:
      return words::InsuranceBelowMinimum();
    case DORVA_INSURANCE_NO_BALANCE:
      return words::InsuranceNoBalance();
    case DORVA_INSURANCE_NOT_POSITIVE:
      return words::InsuranceNotPositive();
    default:
      return "";
  }
}

}  // namespace

std::string LoanHeading(const run::LoanOutcome& o) {
  return words::Loan({.employee = scenario::EmployeeCode(*o.after), .loan = scenario::LoanNumber(*o.after)});
}

std::vector<std::string> LoanInWords(const run::LoanOutcome& o, int decimals) {
  const auto money = [decimals](double v) { return run::MoneyText(v, decimals); };
  const auto money_text = [decimals](const std::string& exact) { return run::MoneyText(exact, decimals); };
  std::vector<std::string> lines;
  const scenario::LoanImage& loan = *o.after;
  // Without facts the amounts below cannot be told, so just this line and the posted rows at the
  // end are written.
  if (!o.has_facts) {
    lines.push_back(words::NoFacts());
  } else {
    const dorva_call_facts& f = o.facts;
    if (f.due == 0) {
      lines.push_back(words::NotDue());
      // Leaves before the posted rows are listed, so a loan that is not due gets this single line.
      return lines;
    }
    lines.push_back(words::Due());
    const TraceValues trace = ReadTrace(o);
    // Gives an empty string for a value the trace does not hold, which the interest branch below
    // takes as missing.
    auto value = [&trace](const char* title, const char* name) {
      const auto it = trace.find({title, name});
      return it == trace.end() ? std::string() : it->second;
    };
    // All five values are needed for the worked interest line. If one is missing, a nonzero
    // interest is told by its amount alone.
    const std::string balance = value("The balance", "SldTtl"), rate = value("The rate", "MSP:I"),
                      days = value("The rate", "DiaInt"), year = value("The rate", "DiaAno"),
                      computed = value("The interest", "VlrInt");
    if (f.interest_method == DORVA_INTEREST_NONE) {
      lines.push_back(words::InterestGateClosed());
    } else if (f.interest_method == DORVA_INTEREST_BY_DAYS && f.interest_generated == 0) {
      lines.push_back(words::InterestNotGenerated());
    } else if (!balance.empty() && !rate.empty() && !days.empty() && !year.empty() && !computed.empty()) {
      // The comparison is exact. If the trace computed 4000 and the facts hold 4000, one amount is
      // shown; if the facts hold 3900, the line gives both the computed and the posted amount.
      if (std::strtod(computed.c_str(), nullptr) == f.interest) {
        lines.push_back(words::Interest({.balance = money_text(balance),
                                         .rate = rate,
                                         .days = days,
                                         .year = year,
                                         .interest = money_text(computed)}));
      } else {
        lines.push_back(words::InterestPosted({.balance = money_text(balance),
                                               .rate = rate,
                                               .days = days,
                                               .year = year,
                                               .interest = money_text(computed),
                                               .posted = money(f.interest)}));
      }
    } else if (f.interest != 0) {
      // Reached when the trace is incomplete; an interest of 0 then gets no line at all.
      lines.push_back(words::InterestUntraced({.interest = money(f.interest)}));
    }
    if (o.final_installment) {
      lines.push_back(words::FinalInstallment(
          {.given = money(o.final_installment->given), .used = money(o.final_installment->used)}));
    }
    if (f.installment_bounded != 0)
      lines.push_back(words::InstallmentBounded({.installment = money(f.installment)}));
    // The capital is negative here, so the installment is rebuilt as a signed sum: capital -50 and
    // interest 150 give an installment of 100, and the capital is shown as 50.
    if (f.capital_concept == DORVA_CAPITAL_KN) {
      lines.push_back(
          words::CapitalNegative({.installment = money(f.capital + f.interest),
                                  .interest = money(f.interest),
                                  .capital = money(std::fabs(f.capital)),
                                  .code = Field(loan, DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH)}));
    } else if (f.capital_concept == DORVA_CAPITAL_K) {
      lines.push_back(words::Capital(
          {.capital = money(f.capital), .code = Field(loan, DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH)}));
    }
    if (f.insurance_outcome == DORVA_INSURANCE_POSTED) {
      lines.push_back(words::Insurance(
          {.premium = money(f.insurance), .code = Field(loan, DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH)}));
    } else if (std::string line = InsuranceLine(f.insurance_outcome); !line.empty()) {
      lines.push_back(std::move(line));
    }
    // With no capital concept nothing moves the balance, whatever f.capital holds. The sign is
    // kept from here on: a balance of 1,000 with capital -50 becomes 1,050, told as grown by 50.
    const double capital = f.capital_concept == DORVA_CAPITAL_NONE ? 0 : f.capital;
    const double after = loan.balance - capital;
    const std::string before = money(loan.balance), moved = money(std::fabs(capital)), left = money(after);
    std::string line = capital < 0 ? words::BalanceGrown({.before = before, .capital = moved, .after = left})
                                   : words::Balance({.before = before, .capital = moved, .after = left});
    // Wraps the balance line rather than replacing it, and also covers a balance that ends below
    // 0.
    if (after <= 0) line = words::PaidOff({.balance_line = line});
    lines.push_back(line);
    // A negative capital lowers the sum: interest 150, capital -50 and insurance 10 make 110
    // deducted.
    const std::string deducted = money(f.interest + capital + f.insurance);
    lines.push_back(capital < 0 ? words::DeductedLessNegativeCapital({.amount = deducted})
                                : words::Deducted({.amount = deducted}));
  }
  // Reached with or without facts, since the rows are part of the outcome itself.
  std::string rows;
  for (const run::PostedRow& r : o.rows) {
    if (!rows.empty()) rows += "; ";
    rows += words::PostedRow({.code = host::TrimTrailingSpaces(r.concept_code()), .amount = money(r.amount)});
  }
  lines.push_back(o.rows.empty() ? words::PostedNothing() : words::Posted({.rows = rows}));
  return lines;
}

}  // namespace dorva::explain
