#include "explain/loan_words.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <string_view>

#include "dorva/field_codec.hpp"
#include "explain/trace_steps.h"
#include "host/text.h"
#include "run/money_text.h"
#include "scenario/loan_names.h"

namespace dorva::explain {
namespace {

std::string Field(const scenario::LoanImage& loan, std::size_t offset, std::size_t width) {
  return std::string(host::TrimTrailingSpaces(codec::LoadText(loan.cmp.data() + offset, width)));
}

// The values of the call's trace lines by step title and name: the first
// of each.
using TraceValues = std::map<std::pair<std::string, std::string>, std::string>;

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
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!ReadTraceLine(line, {employee, number}, step)) continue;
    for (const TraceValue& v : step.values)
      values.try_emplace({std::string(step.title), std::string(v.name)}, std::string(v.value));
  }
  return values;
}

std::string_view InsuranceWords(unsigned outcome) {
  switch (outcome) {
    case DORVA_INSURANCE_NO_CONCEPT:
      return "no insurance concept";
    case DORVA_INSURANCE_NO_RATE:
      return "no insurance rate";
    case DORVA_INSURANCE_NOT_FOUND:
      return "the insurance concept is not in the concept file: no premium";
    case DORVA_INSURANCE_BELOW_MINIMUM:
      return "the loan amount is not above the insurance minimum: no premium";
    case DORVA_INSURANCE_NO_BALANCE:
      return "no balance to insure: no premium";
    case DORVA_INSURANCE_NOT_POSITIVE:
      return "the premium is not positive: none posted";
    default:
      return "";
  }
}

}  // namespace

std::vector<std::string> LoanInWords(const run::LoanOutcome& o, int decimals) {
  const auto money = [decimals](double v) { return run::MoneyText(v, decimals); };
  const auto money_text = [decimals](const std::string& exact) { return run::MoneyText(exact, decimals); };
  std::vector<std::string> lines;
  const scenario::LoanImage& loan = *o.after;
  if (!o.has_facts) {
    lines.emplace_back("the module reported no facts of the call (binding version 1): its rows only");
  } else {
    const dorva_call_facts& f = o.facts;
    if (f.due == 0) {
      lines.emplace_back("not due this period: nothing is posted");
      return lines;
    }
    lines.emplace_back("due this period");
    const TraceValues trace = ReadTrace(o);
    auto value = [&trace](const char* title, const char* name) {
      const auto it = trace.find({title, name});
      return it == trace.end() ? std::string() : it->second;
    };
    const std::string balance = value("The balance", "SldTtl"), rate = value("The rate", "MSP:I"),
                      days = value("The rate", "DiaInt"), year = value("The rate", "DiaAno"),
                      computed = value("The interest", "VlrInt");
    if (f.interest_method == DORVA_INTEREST_NONE) {
      lines.emplace_back("interest: none, the interest gate is closed for this loan");
    } else if (f.interest_method == DORVA_INTEREST_BY_DAYS && f.interest_generated == 0) {
      lines.emplace_back(
          "interest by elapsed days: none this period (the next interest date lies after the period)");
    } else if (!balance.empty() && !rate.empty() && !days.empty() && !year.empty() && !computed.empty()) {
      std::string line = "interest: " + money_text(balance) + " at " + rate + " % a year for " + days +
                         " days on the " + year + "-day basis = " + money_text(computed);
      if (std::strtod(computed.c_str(), nullptr) != f.interest)
        line += "; the interest posted is " + money(f.interest);
      lines.push_back(line);
    } else if (f.interest != 0) {
      lines.push_back("interest: " + money(f.interest) + " (turn the trace on for its terms)");
    }
    if (o.final_installment) {
      lines.push_back("the host's final-installment rule lowered the installment " +
                      money(o.final_installment->given) + " to " + money(o.final_installment->used) +
                      ", to pay the loan off exactly");
    }
    if (f.installment_bounded != 0)
      lines.push_back("the installment is bounded by balance plus interest: " + money(f.installment));
    if (f.capital_concept == DORVA_CAPITAL_KN) {
      lines.push_back("capital: the installment " + money(f.capital + f.interest) +
                      " does not cover the interest " + money(f.interest) + ": a negative capital part of " +
                      money(std::fabs(f.capital)) + " is posted under " +
                      Field(loan, DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH) + " and added to the balance");
    } else if (f.capital_concept == DORVA_CAPITAL_K) {
      lines.push_back("capital: the installment less the interest = " + money(f.capital) + ", under " +
                      Field(loan, DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH));
    }
    if (f.insurance_outcome == DORVA_INSURANCE_POSTED) {
      lines.push_back("insurance: a premium of " + money(f.insurance) + " under " +
                      Field(loan, DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH));
    } else if (const std::string_view words = InsuranceWords(f.insurance_outcome); !words.empty()) {
      lines.push_back("insurance: " + std::string(words));
    }
    const double capital = f.capital_concept == DORVA_CAPITAL_NONE ? 0 : f.capital;
    const double after = loan.balance - capital;
    std::string line = "balance: " + money(loan.balance) + (capital < 0 ? " plus " : " less ") +
                       money(std::fabs(capital)) + " = " + money(after);
    if (after <= 0) line += ": paid off, the loan leaves the payroll next period";
    lines.push_back(line);
    lines.push_back("deducted from pay: " + money(f.interest + capital + f.insurance) +
                    (capital < 0 ? " (the interest less the negative capital part, and the insurance)"
                                 : " (interest, capital and insurance)"));
  }
  std::string posted = "posted:";
  for (const run::PostedRow& r : o.rows)
    posted += " " + std::string(host::TrimTrailingSpaces(r.concept_code())) + " " + money(r.amount) + ";";
  if (o.rows.empty()) posted += " nothing";
  if (posted.back() == ';') posted.pop_back();
  lines.push_back(posted);
  return lines;
}

}  // namespace dorva::explain
