/*
 * Compares the loans of two runs and tells, for each loan it reports, which concept amounts
 * changed and why. A LoanSide comes either from a results CSV, with rows alone, or from
 * LoanReader::Read, which adds the facts and terms of the call. Compare pairs the sides by
 * employee and loan, and Changes sums their rows per concept and then has Reason choose the
 * explanation: call data first, the rows themselves when that says nothing. Amounts travel as
 * exact text and are added in DecimalTotal, with "" meaning no row, as distinct from 0. DiffCsv,
 * DiffJson and DiffTable then write the same RunDiff in three forms.
 */
#include "explain/run_diff.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <string_view>
#include <unordered_map>

#include "calc/interest_rate.h"
#include "dorva/field_codec.hpp"
#include "host/day_count.h"
#include "host/real_text.h"
#include "host/records.h"
#include "host/text.h"
#include "run/final_installment.h"
#include "run/money_text.h"
#include "scenario/json_string.h"
#include "scenario/loan_names.h"
#include "standin/variable_registry.h"

namespace dorva::explain {
namespace {

// The NUL between the parts keeps pairs apart that would otherwise join to the same text: employee
// 12 with loan 3, and employee 1 with loan 23.
std::string Key(std::string_view employee, std::string_view loan) {
  std::string key(employee);
  key.push_back('\0');
  key.append(loan);
  return key;
}

// The exact text of `now - before` ("" is no row: 0).
std::string Difference(const std::string& before, const std::string& now) {
  // Subtracting in a DecimalTotal rather than in doubles matters because callers compare the
  // resulting text with "0" to learn whether an amount changed. Before 100 and now 80.5 give
  // -20.5; a row that went away gives its whole amount with the sign turned.
  run::DecimalTotal d;
  if (!now.empty()) d.Add(std::strtod(now.c_str(), nullptr));
  if (!before.empty()) d.Subtract(std::strtod(before.c_str(), nullptr));
  return d.Text();
}

// Reads from the loan's msp record, so it takes DORVA_MSP_ offsets. Trailing spaces go, so that
// codes can be compared and printed without their padding.
std::string Field(const scenario::LoanImage& loan, std::size_t offset, std::size_t width) {
  return std::string(host::TrimTrailingSpaces(codec::LoadText(loan.msp.data() + offset, width)));
}

// Numbers inside a reason are written this way, without the decimals setting that rounds the
// amounts in DiffTable.
std::string Real(double v) { return host::RealText(v); }

// Any method other than normal reads as elapsed days, so the caller must first rule out
// DORVA_INTEREST_NONE, as CallReasons does.
std::string_view MethodWords(unsigned method) {
  return method == DORVA_INTEREST_NORMAL ? "normal interest for the period" : "interest by elapsed days";
}

// How the insurance step ended, as the reason says it.
std::string_view InsuranceWords(unsigned outcome) {
  switch (outcome) {
    case DORVA_INSURANCE_NO_CONCEPT:
      return "the loan names no insurance concept";
    case DORVA_INSURANCE_NO_RATE:
      return "the loan has no insurance rate";
    case DORVA_INSURANCE_NOT_FOUND:
      return "the insurance concept is not in the concept file";
    case DORVA_INSURANCE_BELOW_MINIMUM:
      return "the loan amount is not above the insurance minimum";
    case DORVA_INSURANCE_NO_BALANCE:
      return "the balance is 0 or less";
    case DORVA_INSURANCE_NOT_POSITIVE:
      return "the premium comes to 0 or less";
    case DORVA_INSURANCE_POSTED:
      return "charged";
    default:
      return "not due";
  }
}

// From results alone: what the module's posting order says a row was.
// It posts at most one row each of interest, capital (or the negative
// capital part) and insurance, in this order, so a loan with three rows
// tells the role of each of its codes; with fewer, none is told.
std::string_view CsvRole(const LoanSide* before, const LoanSide* now, const std::string& code) {
  // In posting order, because the index of a row is used directly as the index of its role.
  static constexpr std::string_view kRoles[] = {"interest row", "capital row", "premium row"};
  // The side of now is tried first, then before. If now has two rows but before had A, B and C,
  // then B is still told as the capital row. When one code stands in two of the three rows, the
  // earlier position wins.
  for (const LoanSide* side : {now, before}) {
    if (side == nullptr || side->rows.size() != 3) continue;
    for (std::size_t i = 0; i < 3; ++i)
      if (side->rows[i].first == code) return kRoles[i];
  }
  return {};
}

// Why the loan's rows changed: each kind with its words, in the order
// told. The one home of the reasons' words.
class Why {
 public:
  // A kind is listed once, but its words are appended each time: two kPremiumTerms reasons give
  // one kind and two clauses parted by "; ". The order of the calls is therefore the order in the
  // text.
  void Add(ChangeKind kind, const std::string& words) {
    if (std::find(kinds_.begin(), kinds_.end(), kind) == kinds_.end()) kinds_.push_back(kind);
    if (!text_.empty()) text_ += "; ";
    text_ += words;
  }
  bool empty() const { return kinds_.empty(); }
  // Moves the contents out, so it must be the last call on this object.
  void Into(LoanChange& c) {
    c.kinds = std::move(kinds_);
    c.reason = std::move(text_);
  }

 private:
  std::vector<ChangeKind> kinds_;
  std::string text_;
};

// Needs the call data of both sides. The checks are mostly independent, so several reasons may be
// joined, in the order of the code; the balance comes last and speaks up only if nothing else did.
// Values are compared for exact equality, without a tolerance.
void CallReasons(const LoanSide& before, const LoanSide& now, Why& why) {
  if (before.due && !now.due) why.Add(ChangeKind::kNotDue, "not due this period");
  if (!before.due && now.due) why.Add(ChangeKind::kDueAgain, "due this period, not the one before");
  const bool both_due = before.due && now.due;
  // Both sides must use elapsed days; when the method itself changed, the reason about the
  // interest method further down tells it instead.
  const bool both_by_days =
      before.interest_method == DORVA_INTEREST_BY_DAYS && now.interest_method == DORVA_INTEREST_BY_DAYS;
  if (both_by_days && !before.interest_generated && now.interest_generated) {
    why.Add(ChangeKind::kInterestGenerated,
            "interest by elapsed days generated this period, none the period before");
  }
  if (both_by_days && before.interest_generated && !now.interest_generated)
    why.Add(ChangeKind::kInterestNotGenerated, "no interest by elapsed days generated this period");
  // Compares what the payroll gave, before any final-installment rule. Read takes the given amount
  // where that rule applied, so a lowered installment does not appear here as a change made by the
  // payroll.
  if (before.installment != now.installment) {
    why.Add(ChangeKind::kInstallment, "the installment the payroll gives changed from " +
                                          Real(before.installment) + " to " + Real(now.installment));
  }
  // This test also guards installment_used, which Read fills in only when the rule applied.
  if (now.final_installment) {
    why.Add(ChangeKind::kFinalInstallment, "the host's final-installment rule lowered the installment from " +
                                               Real(now.installment) + " to " + Real(now.installment_used) +
                                               ", to pay the loan off exactly");
  }
  if (before.rate != now.rate) {
    why.Add(ChangeKind::kRate,
            "the rate changed from " + Real(before.rate) + " % to " + Real(now.rate) + " % a year");
  }
  // The days are present only where Read could count them for interest that was generated, so a
  // side without them is not compared as if it had 0 days.
  if (before.interest_days && now.interest_days && *before.interest_days != *now.interest_days) {
    why.Add(ChangeKind::kInterestDays, "the interest days changed from " + Real(*before.interest_days) +
                                           " to " + Real(*now.interest_days));
  }
  // Collects up to two clauses under one reason: the change of method in words, and the change of
  // the loan's own codes.
  std::string method;
  if (before.interest_method != DORVA_INTEREST_NONE && now.interest_method != DORVA_INTEREST_NONE &&
      before.interest_method != now.interest_method) {
    method = std::string("from ") + std::string(MethodWords(before.interest_method)) + " to " +
             std::string(MethodWords(now.interest_method));
  }
  // Checked apart from the method, because the year basis can change while the method stays the
  // same.
  if (before.interest_kind != now.interest_kind || before.year_basis != now.year_basis) {
    if (!method.empty()) method += "; ";
    method += "Pag_Interes " + before.interest_kind + ", Tp_Ano " + before.year_basis + " to " +
              now.interest_kind + ", " + now.year_basis;
  }
  if (!method.empty()) why.Add(ChangeKind::kInterestMethod, "the interest method changed (" + method + ")");
  const bool rate_changed = before.insurance_rate != now.insurance_rate;
  if (rate_changed) {
    why.Add(ChangeKind::kInsuranceRate, "the insurance premium rate changed from " +
                                            Real(before.insurance_rate) + " to " + Real(now.insurance_rate));
  }
  // Whether a premium is charged, where neither the due control nor the
  // rate already says why.
  const bool posted_before = before.insurance_outcome == DORVA_INSURANCE_POSTED;
  const bool posted_now = now.insurance_outcome == DORVA_INSURANCE_POSTED;
  // The words in brackets or after the colon come from the side that charged no premium: the
  // outcome of before when it is charged now, the outcome of now when it is not.
  if (both_due && !rate_changed && posted_before != posted_now) {
    why.Add(ChangeKind::kInsuranceOutcome,
            posted_now
                ? "the insurance premium is charged this period, not the one before (" +
                      std::string(InsuranceWords(before.insurance_outcome)) + ")"
                : "no insurance premium this period: " + std::string(InsuranceWords(now.insurance_outcome)));
  }
  // Read fills the terms only for a premium that was posted, so this block runs when both periods
  // charged one.
  if (before.premium_terms && now.premium_terms) {
    const PremiumTerms &b = *before.premium_terms, &n = *now.premium_terms;
    if (b.days != n.days) {
      why.Add(ChangeKind::kPremiumTerms,
              "the premium's days changed from " + std::to_string(b.days) + " to " + std::to_string(n.days));
    }
    // A change of base is told alone. The loan amount is compared only when both premiums were
    // charged on it, since a premium on the balance does not depend on it.
    if (b.on_balance != n.on_balance) {
      why.Add(ChangeKind::kPremiumTerms, n.on_balance
                                             ? "the premium is charged on the balance now (Seguro S), "
                                               "on the loan amount before"
                                             : "the premium is charged on the loan amount now, on the "
                                               "balance before (Seguro S)");
    } else if (!n.on_balance && b.loan_amount != n.loan_amount) {
      why.Add(ChangeKind::kPremiumTerms, "the loan amount the premium is charged on changed from " +
                                             Real(b.loan_amount) + " to " + Real(n.loan_amount));
    }
    if (b.fac_seg != n.fac_seg || b.div_seg != n.div_seg) {
      why.Add(ChangeKind::kPremiumTerms, "the payroll type's insurance scale changed (fac_seg " +
                                             Real(b.fac_seg) + ", div_seg " + Real(b.div_seg) + " to " +
                                             Real(n.fac_seg) + ", " + Real(n.div_seg) + ")");
    }
  }
  // Left out when the final-installment rule applied, as the reason given above already tells how
  // the loan ends.
  if (now.beyond_balance && !now.final_installment)
    why.Add(ChangeKind::kBeyondBalance, "the capital part goes beyond the balance " + Real(now.balance));
  // The balance is a fallback, as paying a loan moves it from one period to the next and it would
  // otherwise be named beside almost any other reason. If it did not move either, Reason goes on
  // to the rows.
  if (why.empty() && before.balance != now.balance) {
    // Which amounts on the balance moved with it.
    const bool interest = before.interest != now.interest, premium = before.premium != now.premium;
    // If the interest went from 4,000 to 3,900 and the premium stayed the same, the words added
    // are "(the interest follows it)".
    const char* follow = interest && premium ? " (the interest and the premium follow it)"
                         : interest          ? " (the interest follows it)"
                         : premium           ? " (the premium follows it)"
                                             : "";
    why.Add(ChangeKind::kBalance,
            "the balance went from " + Real(before.balance) + " to " + Real(now.balance) + follow);
  }
}

// From results alone: which rows came, went or changed, each by its role
// where the posting order tells it.
void RowReasons(const LoanSide* before, const LoanSide* now, const std::vector<ConceptChange>& concepts,
                Why& why) {
  for (const ConceptChange& c : concepts) {
    // A difference of 0 is skipped only if the row exists on both sides or on neither. A row of
    // amount 0 that came or went is still told.
    if (c.change == "0" && c.before.empty() == c.now.empty()) continue;
    const std::string_view role = CsvRole(before, now, c.concept_code);
    // The role leads when it is known, as in "interest row (X)"; otherwise the text is just "row
    // under X".
    const std::string named =
        role.empty() ? "row under " + c.concept_code : std::string(role) + " (" + c.concept_code + ")";
    if (c.before.empty()) {
      // The article depends on the first letter: of the three roles, only "interest row" starts
      // with a vowel. An empty role is tested first, because role[0] may not be read on an empty
      // view.
      why.Add(ChangeKind::kRows, (role.empty()     ? "a "
                                  : role[0] == 'i' ? "an "
                                                   : "a ") +
                                     named + " now, none before");
    } else if (c.now.empty()) {
      why.Add(ChangeKind::kRows, "no " + named + " now");
    } else {
      why.Add(ChangeKind::kRows,
              "the " + (role.empty() ? "amount under " + c.concept_code : named) + " changed");
    }
  }
}

// At least one side must be given. A loan found on one side only gets one reason, worded firmly
// when call data exists and as a list of possibilities when only rows are known.
void Reason(const LoanSide* before, const LoanSide* now, LoanChange& change) {
  Why why;
  const LoanSide& any = now != nullptr ? *now : *before;
  if (before == nullptr) {
    if (any.has_call) {
      why.Add(ChangeKind::kNewLoan, "a new loan: no row before");
    } else {
      why.Add(ChangeKind::kNoRowBefore, "no row before (a new loan, or none due the period before)");
    }
  } else if (now == nullptr) {
    // A loan whose balance came to 0 or less in its last call was paid off by it, which tells it
    // apart from one that left with a balance still open.
    if (before->has_call && before->balance_after <= 0) {
      why.Add(ChangeKind::kPaidOff, "paid off in the period before (balance after " +
                                        Real(before->balance_after) + "): no longer in the payroll");
    } else if (before->has_call) {
      why.Add(ChangeKind::kLeftPayroll, "no longer in the payroll");
    } else {
      why.Add(ChangeKind::kNoRowNow, "no row now (paid off, not due, or no longer in the payroll)");
    }
  } else {
    if (before->has_call && now->has_call) CallReasons(*before, *now, why);
    // Runs when either side lacks call data, or when the call data of both showed no difference.
    // It reads change.concepts, so these must be filled before Reason is called.
    if (why.empty()) RowReasons(before, now, change.concepts, why);
  }
  why.Into(change);
}

// Builds the change record of one loan; one of the two sides may be null, but not both. The flag
// changed depends on the rows and on a missing side, not on the reason: a new rate that left the
// amounts alone yields a reason but does not set it.
LoanChange Changes(const LoanSide* before, const LoanSide* now, bool& changed) {
  const LoanSide& any = now != nullptr ? *now : *before;
  LoanChange c;
  c.employee = any.employee;
  c.loan = any.loan;
  // Each concept in the order the rows came, now's first; two rows of one
  // concept are summed.
  std::vector<std::string> order;
  // The maps sort by code, so the separate vector order is what keeps the order of the rows.
  std::map<std::string, std::pair<run::DecimalTotal, run::DecimalTotal>> sums;
  // Remembers on which side a code had a row, because a sum of 0 alone cannot tell a row of 0 from
  // no row.
  std::map<std::string, std::pair<bool, bool>> seen;
  auto take = [&](const LoanSide* side, bool is_now) {
    if (side == nullptr) return;
    for (const auto& [code, amount] : side->rows) {
      // Must come before sums[code], which would itself insert the code and make the test fail to
      // see it as new.
      if (!sums.contains(code)) order.push_back(code);
      auto& s = sums[code];
      (is_now ? s.second : s.first).Add(std::strtod(amount.c_str(), nullptr));
      (is_now ? seen[code].second : seen[code].first) = true;
    }
  };
  take(now, true);
  take(before, false);
  // A loan on one side only counts as changed even if it has no rows.
  changed = before == nullptr || now == nullptr;
  for (const std::string& code : order) {
    const auto& [b, n] = sums[code];
    const std::string bt = seen[code].first ? b.Text() : "", nt = seen[code].second ? n.Text() : "";
    ConceptChange cc{code, bt, nt, Difference(bt, nt)};
    changed = changed || cc.change != "0" || bt.empty() != nt.empty();
    c.concepts.push_back(std::move(cc));
  }
  // Comes after the loop because the row reasons read the finished concepts.
  Reason(before, now, c);
  return c;
}

// Writes the exact text without quotes, as a JSON number, and null where there was no row.
void Number(std::string& out, const std::string& exact) { out += exact.empty() ? "null" : exact; }

}  // namespace

// These names go into the "kinds" of the JSON, so renaming one changes what its readers see. They
// need not match the enumerators: kInsuranceOutcome is "insurance-charged" and covers a premium
// that started as well as one that stopped.
std::string_view ChangeKindName(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::kNewLoan:
      return "new-loan";
    case ChangeKind::kNoRowBefore:
      return "no-row-before";
    case ChangeKind::kPaidOff:
      return "paid-off";
    case ChangeKind::kLeftPayroll:
      return "left-payroll";
    case ChangeKind::kNoRowNow:
      return "no-row-now";
    case ChangeKind::kNotDue:
      return "not-due";
    case ChangeKind::kDueAgain:
      return "due-again";
    case ChangeKind::kInterestGenerated:
      return "interest-generated";
    case ChangeKind::kInterestNotGenerated:
      return "interest-not-generated";
    case ChangeKind::kInstallment:
      return "installment";
    case ChangeKind::kFinalInstallment:
      return "final-installment";
    case ChangeKind::kRate:
      return "rate";
    case ChangeKind::kInterestDays:
      return "interest-days";
    case ChangeKind::kInterestMethod:
      return "interest-method";
    case ChangeKind::kInsuranceRate:
      return "insurance-rate";
    case ChangeKind::kInsuranceOutcome:
      return "insurance-charged";
    case ChangeKind::kPremiumTerms:
      return "premium-terms";
    case ChangeKind::kBeyondBalance:
      return "beyond-balance";
    case ChangeKind::kBalance:
      return "balance";
    case ChangeKind::kRows:
      return "rows";
  }
  // Reached only by a value outside the listed kinds. Leaving out a default case lets a compiler
  // that checks enum switches point at a kind added later.
  return "rows";
}

// Groups the rows into loans in the order each loan first appears; rows of one loan need not be
// adjacent. Only the codes and amounts are filled, so these sides are explained from their rows.
std::vector<LoanSide> LoansOfCsv(const std::vector<run::ResultsCsvRow>& rows) {
  std::vector<LoanSide> loans;
  // Holds positions rather than pointers, because loans may move its elements as it grows.
  std::unordered_map<std::string, std::size_t> index;
  for (const run::ResultsCsvRow& r : rows) {
    // The size is taken before the push below, so it is the position the new loan will have.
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

// Holds the parts of the scenario that Read needs to recount days and look up switches. They are
// copies, so the reader does not depend on the scenario staying alive.
struct LoanReader::Setting {
  std::array<unsigned char, DORVA_CPR_SIZE> cpr{};
  std::array<unsigned char, DORVA_TNM_SIZE> tnm{};
  standin::VariableRegistry variables;
};

LoanReader::LoanReader(const scenario::Scenario& setting) : setting_(std::make_unique<Setting>()) {
  setting_->cpr = setting.cpr;
  setting_->tnm = setting.tnm;
  // As the run answered VARCPTGEN; a run refuses a variable given twice.
  for (const scenario::Variable& v : setting.variables)
    setting_->variables.Add(v.name, v.concept_code, v.value);
}
// The moves and the destructor are defaulted here because the owner of Setting needs its complete
// type. A reader that was moved from has no setting and must not be used to read.
LoanReader::LoanReader(LoanReader&&) noexcept = default;
LoanReader& LoanReader::operator=(LoanReader&&) noexcept = default;
LoanReader::~LoanReader() = default;

// Turns one outcome into the side Compare works on. The loan image is the one the call left
// behind, so o.after must be set; the facts are read only if the outcome has them.
LoanSide LoanReader::Read(const run::LoanOutcome& o) const {
  const scenario::LoanImage& loan = *o.after;
  LoanSide s;
  s.employee = std::string(scenario::EmployeeCode(loan));
  s.loan = std::string(scenario::LoanNumber(loan));
  for (const run::PostedRow& r : o.rows)
    s.rows.emplace_back(std::string(host::TrimTrailingSpaces(r.concept_code())), host::RealText(r.amount));
  s.has_call = o.has_facts;
  // Guards the facts used further down: for a call without facts, or one that is not due, the
  // interest, premium and outcome fields keep their defaults.
  s.due = o.has_facts && o.facts.due != 0;
  if (s.due) s.interest_method = o.facts.interest_method;
  s.interest_generated =
      o.has_facts && o.facts.interest_method == DORVA_INTEREST_BY_DAYS && o.facts.interest_generated != 0;
  // The given amount is preferred because it is what the payroll set; the loan's own field is used
  // when no final-installment rule applied.
  s.installment =
      o.final_installment ? o.final_installment->given : codec::LoadReal(loan.msp.data() + DORVA_MSP_CUOTA);
  s.rate = codec::LoadReal(loan.msp.data() + DORVA_MSP_I);
  s.year_basis = Field(loan, DORVA_MSP_TP_ANO, DORVA_MSP_TP_ANO_WIDTH);
  s.interest_kind = Field(loan, DORVA_MSP_PAG_INTERES, DORVA_MSP_PAG_INTERES_WIDTH);
  s.insurance_rate = codec::LoadReal(loan.msp.data() + DORVA_MSP_TASA_SEG);
  if (s.due) {
    s.insurance_outcome = o.facts.insurance_outcome;
    s.interest = o.facts.interest;
    s.premium = o.facts.insurance;
  }
  s.balance = loan.balance;
  // Stays 0 unless a capital row was decided. The sign is kept, so a negative capital raises the
  // balance: 1,000 less -50 leaves 1,050.
  double capital = 0;
  if (o.has_facts && o.facts.due != 0 && o.facts.capital_concept != DORVA_CAPITAL_NONE)
    capital = o.facts.capital;
  s.balance_after = loan.balance - capital;
  s.beyond_balance = o.has_facts && run::DeductsBeyondBalance(o.facts, loan.balance);
  s.final_installment = o.final_installment.has_value();
  if (o.final_installment) s.installment_used = o.final_installment->used;

  // The interest days, as the method that charged the interest counted
  // them. By elapsed days: from MSP:F_Ult_Int as the call left it (the
  // date it counted from, written back when it held none) to FchFnlInt of
  // the facts, on the loan's basis. Normal interest: the loan's days
  // between installments when "Msp:PerInt" is P for its capital concept,
  // else the period's days, no more than those paid.
  if (s.due && o.facts.interest_generated != 0) {
    if (o.facts.interest_method == DORVA_INTEREST_BY_DAYS) {
      const host::DayNumber from =
          host::DayNumberFromDate(codec::LoadDate(loan.msp.data() + DORVA_MSP_F_ULT_INT));
      const host::DayNumber to = host::DayNumberFromDate(codec::LoadDate(o.facts.fch_fnl_int));
      // The basis is the one in the loan's year code, read above; s.year_basis must therefore be
      // filled before this point.
      s.interest_days = static_cast<double>(calc::OnCalendarBasis(s.year_basis) ? host::CalendarDays(from, to)
                                                                                : host::Days360(from, to));
    } else if (o.facts.interest_method == DORVA_INTEREST_NORMAL) {
      const host::CmpRecord cmp(loan.cmp.data());
      const host::CprRecord cpr(setting_->cpr.data());
      const host::TnmRecord tnm(setting_->tnm.data());
      // The variable is looked up under the loan's capital concept, and only the first four
      // characters of its value take part in the test below.
      const std::string_view per_int = setting_->variables.Find("Msp:PerInt", cmp.Cpto_K_Code().view());
      s.interest_days = host::SwitchIs(per_int.substr(0, 4), "P")
                            ? codec::LoadWhole(loan.msp.data() + DORVA_MSP_AMORTIZACION)
                            : host::PaidDays(cpr.F_Ini(), cpr.F_Fin(), tnm.dias_p());
    }
  }
  // What the premium was charged on, as the insurance step took it.
  if (s.due && o.facts.insurance_outcome == DORVA_INSURANCE_POSTED) {
    const host::CmpRecord cmp(loan.cmp.data());
    const host::CprRecord cpr(setting_->cpr.data());
    const host::TnmRecord tnm(setting_->tnm.data());
    // Created only for a posted premium, so its presence tells CallReasons that the terms can be
    // compared.
    PremiumTerms& t = s.premium_terms.emplace();
    t.days = host::PaidDays(cpr.F_Ini(), cpr.F_Fin(), tnm.dias_p());
    t.on_balance =
        host::SwitchIs(setting_->variables.Find("Seguro", cmp.Cpto_S_Code().view()).substr(0, 32), "S");
    // Filled even when the premium is charged on the balance; CallReasons ignores it in that case.
    t.loan_amount = codec::LoadReal(loan.msp.data() + DORVA_MSP_VLR_PRESTAMO);
    t.fac_seg = tnm.fac_seg();
    t.div_seg = tnm.div_seg();
  }
  return s;
}

// Reports the loans of now in their own order, followed by those found only in before. With all
// set, unchanged loans are kept too; the totals cover the rows of both runs either way.
RunDiff Compare(const std::vector<LoanSide>& before, const std::vector<LoanSide>& now, bool all,
                int decimals) {
  RunDiff diff;
  diff.loans_before = before.size();
  diff.loans_now = now.size();
  // Points into before, which does not change during the call. If a loan is listed twice there,
  // emplace keeps the first.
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
    // Used as a set of the loans seen in now; the second pass over before skips them.
    matched[key] = true;
    add(it == earlier.end() ? nullptr : it->second, &n);
  }
  for (const LoanSide& b : before)
    if (!matched.contains(Key(b.employee, b.loan))) add(&b, nullptr);
  std::map<std::string, ConceptTotal> totals;
  for (const auto& [side, is_now] : {std::pair{&before, false}, std::pair{&now, true}}) {
    for (const LoanSide& l : *side) {
      for (const auto& [code, amount] : l.rows) {
        // Keeps an exact sum beside a sum of amounts rounded one by one. With 0 decimals, two rows
        // of 10.4 add up to 20.8 exactly but to 20 rounded, which is what the shown amounts add up
        // to.
        ConceptTotal& t = totals[code];
        t.concept_code = code;
        (is_now ? t.now : t.before).Add(std::strtod(amount.c_str(), nullptr));
        (is_now ? t.now_rounded : t.before_rounded)
            .Add(std::strtod(run::RoundedDecimal(amount, decimals).c_str(), nullptr));
      }
    }
  }
  // Taken from a sorted map, so the totals come out in order of concept code.
  for (auto& [code, t] : totals) diff.totals.push_back(std::move(t));
  return diff;
}

// Writes one line per loan and concept, repeating the loan's reason on each; a loan without rows
// gives no line. Amounts are exact, and an empty field means no row.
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
    // A total line leaves the employee empty and puts "(total)" in the loan column, so a reader of
    // the file can tell it from a loan's line; its reason is empty as well.
    out += ",(total),";
    run::AppendCsvField(out, t.concept_code);
    out += ',' + t.before.Text() + ',' + t.now.Text() + ',' + change.Text() + ",\n";
  }
  return out;
}

// Writes exact amounts as JSON numbers and passes codes, names and reasons through
// AppendJsonString. Each loan and each total starts on a line of its own.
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
    out += ",\"kinds\":[";
    for (std::size_t i = 0; i < l.kinds.size(); ++i) {
      if (i > 0) out.push_back(',');
      scenario::AppendJsonString(out, ChangeKindName(l.kinds[i]));
    }
    out.push_back(']');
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
      // Written directly rather than through Number, because Changes fills the difference for
      // every concept, even one with a row on one side only.
      out += ",\"change\":" + c.change + "}";
    }
    out += "]}";
  }
  out += "],\n\"totals\":[";
  // Set again for the second list; otherwise its first element would start with a comma.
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
  // Pads on the left so that numbers line up at their right edge. Text longer than the width is
  // not cut and pushes the rest of the line along.
  auto cell = [](std::string& out, const std::string& text, std::size_t width) {
    out += "  ";
    for (std::size_t n = text.size(); n < width; ++n) out.push_back(' ');
    out += text;
  };
  constexpr std::size_t kWidth = 16;
  std::string out;
  for (const LoanChange& l : diff.loans) {
    // An empty reason can appear when Compare was asked to keep all loans.
    out += l.employee + ' ' + l.loan + ": " + (l.reason.empty() ? "unchanged" : l.reason) + '\n';
    out += "  concept ";
    for (const char* h : {"before", "now", "change"}) cell(out, h, kWidth);
    out += '\n';
    for (const ConceptChange& c : l.concepts) {
      const run::DecimalTotal b = rounded(c.before), n = rounded(c.now);
      // Subtracting the rounded amounts keeps the line consistent with itself: with 0 decimals,
      // 10.4 and 10.6 show as 10 and 11 with a change of 1, though the exact difference is 0.2.
      run::DecimalTotal ch = n;
      ch.Subtract(b);
      out += "  " + c.concept_code;
      for (std::size_t i = c.concept_code.size(); i < 6; ++i) out.push_back(' ');
      // The dash tells a missing row from a row of 0.
      cell(out, c.before.empty() ? "-" : run::MoneyText(b.Text(), decimals), kWidth);
      cell(out, c.now.empty() ? "-" : run::MoneyText(n.Text(), decimals), kWidth);
      cell(out, run::MoneyText(ch.Text(), decimals), kWidth);
      out += '\n';
    }
    out += '\n';
  }
  out += "Totals per concept (" + std::to_string(diff.loans_before) + " loans before, " +
         std::to_string(diff.loans_now) + " now; each the sum of the rounded amounts):\n  concept ";
  // The change stands in the middle here, unlike in the loan tables, so that a line reads as
  // before plus changes equals now. The cells below must keep this order.
  for (const char* h : {"before", "changes", "now"}) cell(out, h, kWidth);
  out += '\n';
  for (const ConceptTotal& t : diff.totals) {
    // Starts from the rounded sums for the same reason, so before plus changes gives exactly the
    // figure shown under now.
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
