#include "explain/run_diff.h"

#include <cstdlib>
#include <map>
#include <string_view>
#include <unordered_map>

#include "dorva/field_codec.hpp"
#include "host/real_text.h"
#include "host/text.h"
#include "run/final_installment.h"
#include "run/money_text.h"
#include "scenario/json_string.h"
#include "scenario/loan_names.h"

namespace dorva::explain {
namespace {

std::string Key(std::string_view employee, std::string_view loan) {
  std::string key(employee);
  key.push_back('\0');
  key.append(loan);
  return key;
}

// The exact text of `now - before` ("" is no row: 0).
std::string Difference(const std::string& before, const std::string& now) {
  run::DecimalTotal d;
  if (!now.empty()) d.Add(std::strtod(now.c_str(), nullptr));
  if (!before.empty()) d.Subtract(std::strtod(before.c_str(), nullptr));
  return d.Text();
}

std::string Field(const scenario::LoanImage& loan, std::size_t offset, std::size_t width) {
  return std::string(host::TrimTrailingSpaces(codec::LoadText(loan.msp.data() + offset, width)));
}

std::string Real(double v) { return host::RealText(v); }

// Why the loan's rows changed, in words: what differs between its two
// calls, or, from results alone, which rows came or went.
std::string Reason(const LoanSide* before, const LoanSide* now, const std::vector<ConceptChange>& concepts) {
  if (before == nullptr) return "a new loan: no row before";
  if (now == nullptr) {
    if (before->has_call && before->balance_after <= 0) {
      return "paid off in the period before (balance after " + Real(before->balance_after) +
             "): no longer in the payroll";
    }
    return before->has_call ? "no longer in the payroll"
                            : "no row now (paid off, not due, or no longer in the payroll)";
  }
  std::vector<std::string> why;
  if (before->has_call && now->has_call) {
    if (before->due && !now->due) why.emplace_back("not due this period");
    if (!before->due && now->due) why.emplace_back("due this period, not the one before");
    if (!before->interest_generated && now->interest_generated)
      why.emplace_back("interest by elapsed days generated this period, none the period before");
    if (before->interest_generated && !now->interest_generated)
      why.emplace_back("no interest by elapsed days generated this period");
    if (before->installment != now->installment) {
      why.push_back("the installment the payroll gives changed from " + Real(before->installment) + " to " +
                    Real(now->installment));
    }
    if (now->final_installment) {
      why.push_back("the host's final-installment rule lowered the installment from " +
                    Real(now->installment) + " to " + Real(now->installment_used) +
                    ", to pay the loan off exactly");
    }
    if (before->rate != now->rate)
      why.push_back("the rate changed from " + Real(before->rate) + " % to " + Real(now->rate) + " % a year");
    if (before->interest_kind != now->interest_kind || before->year_basis != now->year_basis) {
      why.push_back("the interest method changed (Pag_Interes " + before->interest_kind + ", Tp_Ano " +
                    before->year_basis + " to " + now->interest_kind + ", " + now->year_basis + ")");
    }
    if (before->insurance_rate != now->insurance_rate) {
      why.push_back("the insurance premium rate changed from " + Real(before->insurance_rate) + " to " +
                    Real(now->insurance_rate));
    }
    if (now->beyond_balance && !now->final_installment)
      why.push_back("the capital part goes beyond the balance " + Real(now->balance));
    if (why.empty() && before->balance != now->balance) {
      why.push_back("the balance went from " + Real(before->balance) + " to " + Real(now->balance) +
                    " (interest follows it)");
    }
  }
  if (why.empty()) {
    for (const ConceptChange& c : concepts) {
      if (c.change == "0") continue;
      if (c.before.empty()) {
        why.push_back("a row under " + c.concept_code + " now");
      } else if (c.now.empty()) {
        why.push_back("no row under " + c.concept_code + " now");
      } else {
        why.push_back("the amount under " + c.concept_code + " changed");
      }
    }
  }
  std::string out;
  for (const std::string& w : why) {
    if (!out.empty()) out += "; ";
    out += w;
  }
  return out;
}

LoanChange Changes(const LoanSide* before, const LoanSide* now, bool& changed) {
  const LoanSide& any = now != nullptr ? *now : *before;
  LoanChange c;
  c.employee = any.employee;
  c.loan = any.loan;
  // Each concept in the order the rows came, now's first; two rows of one
  // concept are summed.
  std::vector<std::string> order;
  std::map<std::string, std::pair<run::DecimalTotal, run::DecimalTotal>> sums;
  std::map<std::string, std::pair<bool, bool>> seen;
  auto take = [&](const LoanSide* side, bool is_now) {
    if (side == nullptr) return;
    for (const auto& [code, amount] : side->rows) {
      if (!sums.contains(code)) order.push_back(code);
      auto& s = sums[code];
      (is_now ? s.second : s.first).Add(std::strtod(amount.c_str(), nullptr));
      (is_now ? seen[code].second : seen[code].first) = true;
    }
  };
  take(now, true);
  take(before, false);
  changed = before == nullptr || now == nullptr;
  for (const std::string& code : order) {
    const auto& [b, n] = sums[code];
    const std::string bt = seen[code].first ? b.Text() : "", nt = seen[code].second ? n.Text() : "";
    ConceptChange cc{code, bt, nt, Difference(bt, nt)};
    changed = changed || cc.change != "0" || bt.empty() != nt.empty();
    c.concepts.push_back(std::move(cc));
  }
  c.reason = Reason(before, now, c.concepts);
  return c;
}

void Number(std::string& out, const std::string& exact) { out += exact.empty() ? "null" : exact; }

}  // namespace

std::vector<LoanSide> LoansOfCsv(const std::vector<run::ResultsCsvRow>& rows) {
  std::vector<LoanSide> loans;
  std::unordered_map<std::string, std::size_t> index;
  for (const run::ResultsCsvRow& r : rows) {
    auto [it, fresh] = index.try_emplace(Key(r.employee, r.loan), loans.size());
    if (fresh) {
      LoanSide side;
      side.employee = r.employee;
      side.loan = r.loan;
      loans.push_back(std::move(side));
    }
    loans[it->second].rows.emplace_back(r.concept_code, r.amount);
  }
  return loans;
}

LoanSide LoanOfOutcome(const run::LoanOutcome& o) {
  const scenario::LoanImage& loan = *o.after;
  LoanSide s;
  s.employee = std::string(scenario::EmployeeCode(loan));
  s.loan = std::string(scenario::LoanNumber(loan));
  for (const run::PostedRow& r : o.rows)
    s.rows.emplace_back(std::string(host::TrimTrailingSpaces(r.concept_code())), host::RealText(r.amount));
  s.has_call = o.has_facts;
  s.due = o.has_facts && o.facts.due != 0;
  s.interest_generated =
      o.has_facts && o.facts.interest_method == DORVA_INTEREST_BY_DAYS && o.facts.interest_generated != 0;
  s.installment =
      o.final_installment ? o.final_installment->given : codec::LoadReal(loan.msp.data() + DORVA_MSP_CUOTA);
  s.rate = codec::LoadReal(loan.msp.data() + DORVA_MSP_I);
  s.year_basis = Field(loan, DORVA_MSP_TP_ANO, DORVA_MSP_TP_ANO_WIDTH);
  s.interest_kind = Field(loan, DORVA_MSP_PAG_INTERES, DORVA_MSP_PAG_INTERES_WIDTH);
  s.insurance_rate = codec::LoadReal(loan.msp.data() + DORVA_MSP_TASA_SEG);
  s.balance = loan.balance;
  double capital = 0;
  if (o.has_facts && o.facts.due != 0 && o.facts.capital_concept != DORVA_CAPITAL_NONE)
    capital = o.facts.capital;
  s.balance_after = loan.balance - capital;
  s.beyond_balance = o.has_facts && run::DeductsBeyondBalance(o.facts, loan.balance);
  s.final_installment = o.final_installment.has_value();
  if (o.final_installment) s.installment_used = o.final_installment->used;
  return s;
}

RunDiff Compare(const std::vector<LoanSide>& before, const std::vector<LoanSide>& now, bool all,
                int decimals) {
  RunDiff diff;
  diff.loans_before = before.size();
  diff.loans_now = now.size();
  std::unordered_map<std::string, const LoanSide*> earlier;
  for (const LoanSide& b : before) earlier.emplace(Key(b.employee, b.loan), &b);
  std::unordered_map<std::string, bool> matched;
  auto add = [&](const LoanSide* b, const LoanSide* n) {
    bool changed = false;
    LoanChange c = Changes(b, n, changed);
    if (changed || all) diff.loans.push_back(std::move(c));
  };
  for (const LoanSide& n : now) {
    const std::string key = Key(n.employee, n.loan);
    const auto it = earlier.find(key);
    matched[key] = true;
    add(it == earlier.end() ? nullptr : it->second, &n);
  }
  for (const LoanSide& b : before)
    if (!matched.contains(Key(b.employee, b.loan))) add(&b, nullptr);
  std::map<std::string, ConceptTotal> totals;
  for (const auto& [side, is_now] : {std::pair{&before, false}, std::pair{&now, true}}) {
    for (const LoanSide& l : *side) {
      for (const auto& [code, amount] : l.rows) {
        ConceptTotal& t = totals[code];
        t.concept_code = code;
        (is_now ? t.now : t.before).Add(std::strtod(amount.c_str(), nullptr));
        (is_now ? t.now_rounded : t.before_rounded)
            .Add(std::strtod(run::RoundedDecimal(amount, decimals).c_str(), nullptr));
      }
    }
  }
  for (auto& [code, t] : totals) diff.totals.push_back(std::move(t));
  return diff;
}

std::string DiffCsv(const RunDiff& diff) {
  std::string out = "employee,loan,concept,before,now,change,reason\n";
  for (const LoanChange& l : diff.loans) {
    for (const ConceptChange& c : l.concepts) {
      run::AppendCsvField(out, l.employee);
      out.push_back(',');
      run::AppendCsvField(out, l.loan);
      out.push_back(',');
      run::AppendCsvField(out, c.concept_code);
      out += ',' + c.before + ',' + c.now + ',' + c.change + ',';
      run::AppendCsvField(out, l.reason);
      out.push_back('\n');
    }
  }
  for (const ConceptTotal& t : diff.totals) {
    run::DecimalTotal change = t.now;
    change.Subtract(t.before);
    out += ",(total),";
    run::AppendCsvField(out, t.concept_code);
    out += ',' + t.before.Text() + ',' + t.now.Text() + ',' + change.Text() + ",\n";
  }
  return out;
}

std::string DiffJson(const RunDiff& diff) {
  std::string out = "{\"loans\":[";
  bool first = true;
  for (const LoanChange& l : diff.loans) {
    out += first ? "\n" : ",\n";
    first = false;
    out += "{\"employee\":";
    scenario::AppendJsonString(out, l.employee);
    out += ",\"loan\":";
    scenario::AppendJsonString(out, l.loan);
    out += ",\"reason\":";
    scenario::AppendJsonString(out, l.reason);
    out += ",\"concepts\":[";
    for (std::size_t i = 0; i < l.concepts.size(); ++i) {
      const ConceptChange& c = l.concepts[i];
      if (i > 0) out.push_back(',');
      out += "{\"concept\":";
      scenario::AppendJsonString(out, c.concept_code);
      out += ",\"before\":";
      Number(out, c.before);
      out += ",\"now\":";
      Number(out, c.now);
      out += ",\"change\":" + c.change + "}";
    }
    out += "]}";
  }
  out += "],\n\"totals\":[";
  first = true;
  for (const ConceptTotal& t : diff.totals) {
    run::DecimalTotal change = t.now;
    change.Subtract(t.before);
    out += first ? "\n" : ",\n";
    first = false;
    out += "{\"concept\":";
    scenario::AppendJsonString(out, t.concept_code);
    out +=
        ",\"before\":" + t.before.Text() + ",\"now\":" + t.now.Text() + ",\"change\":" + change.Text() + "}";
  }
  out += "]}\n";
  return out;
}

std::string DiffTable(const RunDiff& diff, int decimals) {
  // Shown amounts: each rounded as the totals' were (Compare), the change
  // now less before as shown.
  auto rounded = [decimals](const std::string& exact) {
    run::DecimalTotal t;
    if (!exact.empty()) t.Add(std::strtod(run::RoundedDecimal(exact, decimals).c_str(), nullptr));
    return t;
  };
  auto cell = [](std::string& out, const std::string& text, std::size_t width) {
    out += "  ";
    for (std::size_t n = text.size(); n < width; ++n) out.push_back(' ');
    out += text;
  };
  constexpr std::size_t kWidth = 16;
  std::string out;
  for (const LoanChange& l : diff.loans) {
    out += l.employee + ' ' + l.loan + ": " + (l.reason.empty() ? "unchanged" : l.reason) + '\n';
    out += "  concept ";
    for (const char* h : {"before", "now", "change"}) cell(out, h, kWidth);
    out += '\n';
    for (const ConceptChange& c : l.concepts) {
      const run::DecimalTotal b = rounded(c.before), n = rounded(c.now);
      run::DecimalTotal ch = n;
      ch.Subtract(b);
      out += "  " + c.concept_code;
      for (std::size_t i = c.concept_code.size(); i < 6; ++i) out.push_back(' ');
      cell(out, c.before.empty() ? "-" : run::MoneyText(b.Text(), decimals), kWidth);
      cell(out, c.now.empty() ? "-" : run::MoneyText(n.Text(), decimals), kWidth);
      cell(out, run::MoneyText(ch.Text(), decimals), kWidth);
      out += '\n';
    }
    out += '\n';
  }
  out += "Totals per concept (" + std::to_string(diff.loans_before) + " loans before, " +
         std::to_string(diff.loans_now) + " now; each the sum of the rounded amounts):\n  concept ";
  for (const char* h : {"before", "changes", "now"}) cell(out, h, kWidth);
  out += '\n';
  for (const ConceptTotal& t : diff.totals) {
    run::DecimalTotal change = t.now_rounded;
    change.Subtract(t.before_rounded);
    out += "  " + t.concept_code;
    for (std::size_t i = t.concept_code.size(); i < 6; ++i) out.push_back(' ');
    cell(out, run::MoneyText(t.before_rounded.Text(), decimals), kWidth);
    cell(out, run::MoneyText(change.Text(), decimals), kWidth);
    cell(out, run::MoneyText(t.now_rounded.Text(), decimals), kWidth);
    out += '\n';
  }
  return out;
}

}  // namespace dorva::explain
