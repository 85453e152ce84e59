#include "report/run_report.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dorva/field_codec.hpp"
#include "explain/trace_steps.h"
#include "host/real_text.h"
#include "host/text.h"
#include "report/html_text.h"
#include "report/page.h"
#include "report/row_roles.h"
#include "run/final_installment.h"
#include "run/money_text.h"
#include "scenario/loan_names.h"
#include "scenario/scenario_writer.h"

namespace dorva::report {
namespace {

using explain::CallStep;
using explain::ReadTraceLine;
using explain::StepName;
using explain::TraceStep;
using explain::TraceValue;

std::string Clipped(std::string_view s) { return std::string(host::TrimTrailingSpaces(s)); }

std::string ConceptField(const scenario::LoanImage& loan, std::size_t offset, std::size_t width) {
  return Clipped(codec::LoadText(loan.cmp.data() + offset, width));
}

// The bytes of rows of loans handed on one by one gathered before they are
// handed on to be written.
constexpr std::size_t kPendingHanded = std::size_t{64} << 10;

// Reasons with no more loans than this are shown unfolded.
constexpr std::size_t kOpenReasonLoans = 20;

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
    case Reason::kDueNothingDeducted:
      return "An installment fell due on a balance, but neither interest nor a capital part was posted";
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
    case Reason::kDueNothingDeducted:
      return "due-nothing-deducted";
  }
  return "";
}

// The number at the end of the bar's role-N class, which the style sheet colours. It is spelled
// out per role, so the colours do not depend on the values of the enum.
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

// The run's period: its first and last day.
std::string PeriodText(const scenario::Scenario& s) {
  auto day = [&s](std::size_t offset) {
    const codec::PackedDate d = codec::LoadDate(s.cpr.data() + offset);
    return d.IsEmpty() ? std::string("(no date)") : scenario::DateText(d);
  };
  return day(DORVA_CPR_F_INI) + " to " + day(DORVA_CPR_F_FIN);
}

// The length of a bar of `magnitude` where the largest is `largest` (> 0)
// and takes `full`: at least 1; the whole for the largest, and for a total
// beyond the range of a double ("inf" once read back); 1 for one that is
// not a number (a row that was not finite).
int BarWidth(double magnitude, double largest, int full) {
  if (std::isnan(magnitude)) return 1;
  // Infinity also ends here; carried on, it would reach the conversion to int, which is undefined
  // for it.
  if (!(magnitude < largest)) return full;
  // With full at 420, half the largest gives 210, and a thousandth gives 0.42, cut to 0 and raised
  // to 1 so that the bar still shows. A finite magnitude against an infinite largest divides to 0
  // and also gets 1.
  return std::max(1, static_cast<int>(magnitude / largest * full));
}

// Empty for a posted premium, which its own row already tells, and for a value not listed; the
// caller then adds no sentence.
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
std::string CallOutcome(const run::LoanOutcome& o, const std::vector<Role>& roles, int decimals) {
  const auto money = [decimals](double v) { return run::MoneyText(v, decimals); };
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
      sentence("the installment " + money(o.final_installment->given) + " lowered to " +
               money(o.final_installment->used) + " by the final-installment rule");
    }
    if (f.installment_bounded != 0) sentence("the installment lowered to " + money(f.installment));
  }
  for (std::size_t i = 0; i < o.rows.size(); ++i) {
    std::string row(RoleName(roles[i]));
    row += " " + money(o.rows[i].amount) + " under ";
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

RunReport::RunReport(const scenario::Scenario& s, std::string source_name, RunReportLimits limits,
                     int decimals, bool store)
    : scenario_(s),
      source_name_(std::move(source_name)),
      limits_(limits),
      decimals_(decimals),
      store_(store) {}

namespace {

// An amount of the table's data, `text` its shortest text
// (host::FormatReal): a JSON number, or a string for one that is not finite.
void AppendDataAmount(std::string& out, double v, std::string_view text) {
  if (std::isfinite(v)) {
    out += text;
  } else {
    out.push_back('"');
    out += text;
    out.push_back('"');
  }
}

void AppendDataAmount(std::string& out, double v) {
  char text[host::kMaxRealText];
  AppendDataAmount(out, v, {text, host::FormatReal(v, text)});
}

// Why the loan deserves a second look: a bit for each Reason.
unsigned ReasonsOf(const run::LoanOutcome& o, const std::vector<Role>& roles) {
  const double balance = o.after->balance;
  const bool posted = !o.rows.empty();
  bool negative_capital = false;
  bool interest_or_capital = false;
  for (const Role role : roles) {
    negative_capital |= role == Role::kNegativeCapital;
    interest_or_capital |=
        role == Role::kInterest || role == Role::kCapital || role == Role::kNegativeCapital;
  }
  unsigned reasons = 0;
  const auto is = [&reasons](Reason r) { reasons |= 1U << static_cast<unsigned>(r); };
  if (o.has_facts && run::DeductsBeyondBalance(o.facts, balance)) is(Reason::kBeyondBalance);
  if (o.final_installment) is(Reason::kFinalInstallment);
  if (negative_capital) is(Reason::kNegativeCapital);
  if (o.has_facts && o.facts.installment_bounded) is(Reason::kInstallmentBounded);
  if (o.has_facts && o.facts.insurance_outcome == DORVA_INSURANCE_NOT_FOUND) is(Reason::kInsuranceNotFound);
  if (o.has_facts && o.facts.interest_method == DORVA_INTEREST_BY_DAYS && !o.facts.interest_generated)
    is(Reason::kInterestNotGenerated);
  if (!o.write_backs.empty()) is(Reason::kWriteBack);
  if (posted && balance <= 0 && (!o.has_facts || o.facts.due != 0)) is(Reason::kChargedWithoutBalance);
  if (o.has_facts && o.facts.due != 0 && balance > 0 && !interest_or_capital) is(Reason::kDueNothingDeducted);
  return reasons;
}

// The shortest texts of a loan's row amounts (host::FormatReal), made once
// for the table's data and the exact totals.
struct RowTexts {
  std::string text;
  std::vector<std::string_view> of;  // each row's, in `text`
  std::vector<std::size_t> ends;     // of each row's in `text`

  void Make(std::span<const run::PostedRow> rows) {
    text.clear();
    of.clear();
    ends.clear();
    char one[host::kMaxRealText];
    for (const run::PostedRow& row : rows) {
      text.append(one, host::FormatReal(row.amount, one));
      ends.push_back(text.size());
    }
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
      of.push_back(std::string_view(text).substr(begin, end - begin));
      begin = end;
    }
  }
};

// The most characters a text of the table's data takes from the one of the
// row before: as many as letters A to Z can count.
constexpr std::size_t kMostShared = 25;

// A text of the table's data (an employee code or a loan number) that
// begins as `before`, the same column's text in the row before, does: the
// characters it shares with it (ASCII ones, which the page's script counts
// as it does, at most kMostShared) left out, their count as its first
// character, A for none.
void AppendSharedText(std::string& out, std::string_view text, std::string_view before) {
  const std::size_t most = std::min({text.size(), before.size(), kMostShared});
  std::size_t shared = 0;
  while (shared < most && text[shared] == before[shared] && static_cast<unsigned char>(text[shared]) < 0x80)
    ++shared;
  // The letter put inside the string's opening quote.
  const std::size_t quote = out.size();
  AppendScriptString(out, text.substr(shared));
  out.insert(quote + 1, 1, static_cast<char>('A' + shared));
}

// The start of a loan's row in the table's data: its employee (0 when the
// one of the row before, whose employee and loan are `employee_before` and
// `loan_before`; none before the run's first) and loan, each as
// AppendSharedText writes it.
void AppendRowStart(std::string& out, std::string_view employee, std::string_view loan,
                    std::string_view employee_before, std::string_view loan_before, bool first = false) {
  out.push_back('[');
  if (!first && employee == employee_before) {
    out.push_back('0');
  } else {
    AppendSharedText(out, employee, employee_before);
  }
  out.push_back(',');
  AppendSharedText(out, loan, loan_before);
}

// The rest of a loan's row after its loan: [employee, loan, due, reasons,
// balance, interest, capital, insurance, negative capital, other], due 1,
// 0 or 2 (not reported), each amount the exact one posted or null when the
// call posted no row of that role, and the nulls at the end left out.
void AppendRowRest(std::string& out, const run::LoanOutcome& o, const std::vector<Role>& roles,
                   std::span<const std::string_view> texts, unsigned reasons) {
  const scenario::LoanImage& loan = *o.after;
  out.push_back(',');
  out.push_back(!o.has_facts ? '2' : o.facts.due != 0 ? '1' : '0');
  out.push_back(',');
  out += std::to_string(reasons);
  out.push_back(',');
  AppendDataAmount(out, loan.balance);
  // Interest, capital, insurance, negative capital: the row posted (its
  // index); other: the sum of the rows.
  constexpr std::size_t kNone = SIZE_MAX;
  std::array<std::size_t, 4> parts{kNone, kNone, kNone, kNone};
  double other = 0;
  bool any_other = false;
  for (std::size_t i = 0; i < o.rows.size(); ++i) {
    switch (roles[i]) {
      case Role::kInterest:
        parts[0] = i;
        break;
      case Role::kCapital:
        parts[1] = i;
        break;
      case Role::kInsurance:
        parts[2] = i;
        break;
      case Role::kNegativeCapital:
        parts[3] = i;
        break;
      case Role::kOther:
        other += o.rows[i].amount;
        any_other = true;
        break;
    }
  }
  std::size_t present = parts.size() + 1;  // the nulls at the end left out
  if (!any_other) {
    present = parts.size();
    while (present > 0 && parts[present - 1] == kNone) --present;
  }
  for (std::size_t i = 0; i < present; ++i) {
    out.push_back(',');
    if (i == parts.size()) {
      AppendDataAmount(out, other);
    } else if (parts[i] == kNone) {
      out += "null";
    } else {
      AppendDataAmount(out, o.rows[parts[i]].amount, texts[parts[i]]);
    }
  }
  out.push_back(']');
}

}  // namespace

// What the page makes of consecutive loans, on the thread that settled
// them: their rows of the table, the first's employee written in full
// (Merge puts the page's own in its place), and their tally.
struct RunReport::Piece : run::BatchPiece {
  // The rows, the first from after its loan on (its start is written
  // against the row before it, which only Merge knows), each later one
  // after a ','.
  std::string data;
  std::string first_employee, first_loan, last_employee, last_loan;
  std::size_t trace_bytes = 0;  // of the loans' trace lines as seen here
  Tally tally;

  void Clear() {
    data.clear();
    first_employee.clear();
    first_loan.clear();
    last_employee.clear();
    last_loan.clear();
    trace_bytes = 0;
    // The lists keep their room for the next batch.
    tally.loans = tally.with_facts = tally.due = tally.rows = tally.traced = 0;
    tally.totals.clear();
    tally.total_index.clear();
    tally.last_of = {};
    tally.reason_counts = {};
    for (std::string& rows : tally.reason_rows) rows.clear();
    for (std::vector<std::size_t>& ends : tally.reason_row_ends) ends.clear();
    tally.traced_loans.clear();
  }
};

RunReport::Total& RunReport::Tally::Of(Role role, std::string_view code) {
  // The code as the CSV shows it (trailing spaces removed, at most 4
  // characters), packed with the role into one key.
  std::uint64_t key = static_cast<std::uint64_t>(role) << 40 | std::uint64_t{code.size()} << 32;
  for (std::size_t c = 0; c < code.size() && c < 4; ++c)
    key |= std::uint64_t{static_cast<unsigned char>(code[c])} << (8 * c);
  // Most rows of a role are under the code of the row before.
  Last& last = last_of[static_cast<std::size_t>(role)];
  if (last.set && last.key == key) return totals[last.at];
  auto [it, fresh] = total_index.try_emplace(key, totals.size());
  if (fresh) totals.push_back({role, std::string(code), 0, {}});
  last = {true, key, it->second};
  return totals[it->second];
}

void RunReport::Stream(std::function<void(std::string_view, std::string&)> hand) {
  hand_ = std::move(hand);
  std::string start;
  WriteStart(start);
  hand_({}, start);
}

void RunReport::Hand(std::string_view before, std::string& text) {
  if (hand_) {
    hand_(before, text);
  } else {
    loan_data_ += before;
    loan_data_ += text;
    text.clear();
  }
}

void RunReport::MakePiece(std::span<const run::LoanOutcome> outcomes,
                          std::unique_ptr<run::BatchPiece>& made) const {
  if (!made) made = std::make_unique<Piece>();
  auto& piece = static_cast<Piece&>(*made);
  piece.Clear();
  if (outcomes.empty()) return;
  std::vector<Role> roles;
  RowTexts texts;
  std::string_view last_employee, last_loan;
  for (std::size_t k = 0; k < outcomes.size(); ++k) {
    const run::LoanOutcome& o = outcomes[k];
    const std::string_view employee = scenario::EmployeeCode(*o.after);
    const std::string_view loan = scenario::LoanNumber(*o.after);
    texts.Make(o.rows);
    const unsigned reasons = Take(o, k, texts.of, piece, roles);
    if (k > 0) {
      piece.data += ",";
      AppendRowStart(piece.data, employee, loan, last_employee, last_loan);
    }
    AppendRowRest(piece.data, o, roles, texts.of, reasons);
    last_employee = employee;
    last_loan = loan;
  }
  piece.first_employee.assign(scenario::EmployeeCode(*outcomes.front().after));
  piece.first_loan.assign(scenario::LoanNumber(*outcomes.front().after));
  piece.last_employee.assign(last_employee);
  piece.last_loan.assign(last_loan);
}

void RunReport::Settled(const run::LoanOutcome& o) {
  MakePiece({&o, 1}, own_piece_);
  Merge(static_cast<Piece&>(*own_piece_), {&o, 1}, o.trace.size(), true);
}

void RunReport::SettledBatch(const run::OutcomeBatch& batch) {
  if (batch.outcomes.empty()) return;
  run::BatchPiece* made = batch.page_piece;
  if (made == nullptr) {
    MakePiece(batch.outcomes, own_piece_);
    made = own_piece_.get();
  }
  Merge(static_cast<Piece&>(*made), batch.outcomes, batch.trace.size());
}

void RunReport::Merge(Piece& piece, std::span<const run::LoanOutcome> outcomes, std::size_t trace_handed,
                      bool one) {
  if (outcomes.empty()) return;
  // The rows: the first's start written here, against the row before it
  // (none for the run's first), then the piece's text, handed on whole.
  const bool first = run_.loans == 0;
  row_start_.assign(first ? "" : ",");
  AppendRowStart(row_start_, piece.first_employee, piece.first_loan, last_employee_, last_loan_, first);
  if (one && hand_) {
    // Loans handed on one by one: their rows gathered, handed on a few
    // thousand at a time.
    pending_ += row_start_;
    pending_ += piece.data;
    piece.data.clear();
    if (pending_.size() >= kPendingHanded) Hand({}, pending_);
  } else {
    if (!pending_.empty()) Hand({}, pending_);
    Hand(row_start_, piece.data);
  }
  last_employee_ = piece.last_employee;
  last_loan_ = piece.last_loan;

  const Tally& t = piece.tally;
  run_.loans += t.loans;
  run_.with_facts += t.with_facts;
  run_.due += t.due;
  run_.rows += t.rows;
  for (const Total& total : t.totals) {
    Total& into = run_.Of(total.role, total.code);
    into.rows += total.rows;
    into.amount.Add(total.amount);
  }
  for (std::size_t i = 0; i < kReasons; ++i) {
    run_.reason_counts[i] += t.reason_counts[i];
    // The batch's first rows, while the reason has room.
    std::vector<std::size_t>& listed = run_.reason_row_ends[i];
    const std::vector<std::size_t>& ends = t.reason_row_ends[i];
    const std::size_t taken =
        std::min(ends.size(), limits_.reason_loans - std::min(limits_.reason_loans, listed.size()));
    if (taken > 0) {
      const std::size_t base = run_.reason_rows[i].size();
      run_.reason_rows[i].append(t.reason_rows[i], 0, ends[taken - 1]);
      for (std::size_t l = 0; l < taken; ++l) listed.push_back(base + ends[l]);
    }
    if (listed.size() >= limits_.reason_loans) reasons_full_[i].store(true, std::memory_order_relaxed);
  }

  // The traced loans. The run hands on the trace lines of its first traced
  // calls only (RunSettings::traced_calls_kept), and a piece made before
  // the loans were handed on saw them all: where the lines handed on are
  // fewer than the piece saw, only the loans that kept theirs count.
  const bool all_kept = trace_handed == piece.trace_bytes;
  std::size_t traced = t.traced;
  if (!all_kept) {
    traced = 0;
    for (const run::LoanOutcome& o : outcomes) traced += !o.trace.empty() && !o.explained;
  }
  for (const Traced& loan : t.traced_loans) {
    const run::LoanOutcome& o = outcomes[loan.at];
    if (!all_kept && !loan.explained && o.trace.empty()) continue;
    if (!loan.explained) {
      if (traced_shown_ >= limits_.traced_loans) continue;
      ++traced_shown_;
    }
    run_.traced_loans.push_back({loan.at, loan.explained, loan.html.empty() ? TracedHtml(o) : loan.html});
  }
  run_.traced += traced;
  if (traced_shown_ >= limits_.traced_loans) traced_full_.store(true, std::memory_order_relaxed);
}

unsigned RunReport::Take(const run::LoanOutcome& o, std::size_t at, std::span<const std::string_view> texts,
                         Piece& piece, std::vector<Role>& roles) const {
  Tally& tally = piece.tally;
  ++tally.loans;
  const scenario::LoanImage& loan = *o.after;
  AssignRoles(o, roles);

  const double balance = loan.balance;
  const bool posted = !o.rows.empty();
  double negative_amount = 0;
  bool insurance_posted = false;
  MoneyTotal deducted;  // the loan's rows less a negative capital part
  for (std::size_t i = 0; i < o.rows.size(); ++i) {
    const run::PostedRow& row = o.rows[i];
    const Role role = roles[i];
    ++tally.rows;
    Total& t = tally.Of(role, host::TrimTrailingSpaces(row.concept_code()));
    ++t.rows;
    t.amount.Add(row.amount, texts[i], decimals_);
    insurance_posted |= role == Role::kInsurance;
    if (role == Role::kNegativeCapital) negative_amount = row.amount;
    if (posted && balance <= 0) {
      MoneyTotal part;
      part.Add(row.amount, decimals_);
      role == Role::kNegativeCapital ? deducted.Subtract(part) : deducted.Add(part);
    }
  }

  if (o.has_facts) {
    ++tally.with_facts;
    tally.due += o.facts.due != 0;
  }
  const auto money = [this](double v) { return run::MoneyText(v, decimals_); };
  // Counts the loan under reason `r` when it is one; lists it, with the
  // detail `detail()` makes, while the reason has room.
  const unsigned reasons = ReasonsOf(o, roles);
  auto note = [&](Reason r, const auto& detail) {
    const auto i = static_cast<std::size_t>(r);
    if ((reasons & (1U << i)) == 0) return;
    if (tally.reason_counts[i]++ < limits_.reason_loans &&
        !reasons_full_[i].load(std::memory_order_relaxed)) {
      AppendListedLoan(tally.reason_rows[i], scenario::EmployeeCode(loan), scenario::LoanNumber(loan),
                       detail());
      tally.reason_row_ends[i].push_back(tally.reason_rows[i].size());
    }
  };
  note(Reason::kBeyondBalance, [&] {
    const double part = run::CapitalDeducted(o.facts);
    return "balance " + money(balance) + ", capital part " + money(part) + ": ends at " +
           money(balance - part);
  });
  note(Reason::kFinalInstallment, [&] {
    return "installment " + money(o.final_installment->used) + " instead of " +
           money(o.final_installment->given) + ", paying off the balance " + money(balance);
  });
  note(Reason::kNegativeCapital, [&] {
    return "capital part -" + money(negative_amount) + ", posted as " + money(negative_amount) + " under " +
           ConceptField(loan, DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH);
  });
  note(Reason::kInstallmentBounded,
       [&] { return "installment " + money(o.facts.installment) + " after the bound"; });
  note(Reason::kInsuranceNotFound, [&] {
    return "insurance concept " + ConceptField(loan, DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH) +
           " is not in the concept file";
  });
  note(Reason::kInterestNotGenerated,
       [] { return std::string("the next interest date lies after the period"); });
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
  note(Reason::kChargedWithoutBalance, [&] {
    return "balance " + money(balance) + ", deducted " + run::MoneyText(deducted.rounded.Text(), decimals_);
  });
  note(Reason::kDueNothingDeducted, [&] {
    return "balance " + money(balance) + ", installment " + money(o.facts.installment) + ": " +
           (!posted            ? "no row posted"
            : insurance_posted ? "only the insurance premium posted"
                               : "only other rows posted");
  });

  // Every loan explained on request is laid out; of those the data's own
  // switches traced, the first few (Merge keeps those of the run's first,
  // and lays them out while the batch's outcomes are at hand).
  piece.trace_bytes += o.trace.size();
  if ((o.explained ? o.explanation : o.trace).empty()) return reasons;
  if (o.explained ||
      (tally.traced++ < limits_.traced_loans && !traced_full_.load(std::memory_order_relaxed))) {
    // Laid out here where it is sure to be kept (explained, or of the run's
    // first batch, whose count is the run's), else by Merge once it is.
    const bool kept = o.explained || o.loan == at;
    tally.traced_loans.push_back({at, o.explained, kept ? TracedHtml(o) : std::string()});
  }
  return reasons;
}

std::string RunReport::TracedHtml(const run::LoanOutcome& o) const {
  const scenario::LoanImage& loan = *o.after;
  std::vector<Role> roles;
  AssignRoles(o, roles);
  std::string out;
  const std::string_view number = scenario::LoanNumber(loan);
  out += o.explained ? "<details class=\"traced explained\" open><summary><span class=\"code\">"
                     : "<details class=\"traced\" open><summary><span class=\"code\">";
  Text(out, scenario::EmployeeCode(loan));
  out += "</span> <span class=\"code\">";
  Text(out, number);
  out += o.explained
             ? "</span> <span class=\"note\">explained on request</span></summary>\n<p class=\"outcome\">"
             : "</span></summary>\n<p class=\"outcome\">";
  Text(out, CallOutcome(o, roles, decimals_));
  out += "</p>\n";
  AppendTraceLayout(
      out, o.explained ? o.explanation : o.trace,
      {codec::LoadText(loan.msp.data() + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH), number});
  out += "</details>\n";
  return out;
}

void RunReport::WriteGlance(std::string& out) const {
  out += "<section id=\"glance\"><h2>The run at a glance</h2>\n<div class=\"figures\">\n";
  AppendFigure(out, "count-loans", "Loans", run_.loans);
  if (run_.with_facts == run_.loans) {
    AppendFigure(out, "count-due", "Due", run_.due);
    AppendFigure(out, "count-not-due", "Not due", run_.loans - run_.due);
  } else {
    out +=
        "<p class=\"note\">The module did not report which installments were due (binding version 1).</p>\n";
  }
  AppendFigure(out, "count-rows", "Rows posted", run_.rows);
  out += "</div>\n";
  out += final_installment_
             ? "<p class=\"note\" id=\"final-installment\">The final-installment rule was on: a call whose "
               "capital part went beyond the balance was made again with a lower installment, to pay the "
               "loan off exactly.</p>\n"
             : "<p class=\"note\" id=\"final-installment\">The final-installment rule was off: every "
               "installment is the one the payroll gave.</p>\n";

  std::vector<const Total*> order;
  for (const Total& t : run_.totals) order.push_back(&t);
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
    AppendTotal(out, t->amount, decimals_);
    out += "</td></tr>\n";
  }
  // What was deducted from pay: every row, less the negative capital parts,
  // which the module posts (as their absolute value) when the installment
  // does not cover the interest: the interest row holds the whole
  // interest, of which that part is not taken from pay but added to the
  // balance.
  MoneyTotal deducted, not_deducted;
  std::size_t not_deducted_rows = 0;
  for (const Total& t : run_.totals) {
    if (t.role == Role::kNegativeCapital) {
      not_deducted.Add(t.amount);
      not_deducted_rows += t.rows;
    } else {
      deducted.Add(t.amount);
    }
  }
  deducted.Subtract(not_deducted);
  out += "</tbody>\n<tfoot>";
  if (not_deducted_rows > 0) {
    out += "<tr><th colspan=\"2\">Less the negative capital parts</th><td class=\"num\">";
    out += std::to_string(not_deducted_rows);
    out += "</td><td class=\"num\">";
    AppendTotal(out, not_deducted, decimals_, "total-not-deducted");
    out += "</td></tr>\n";
  }
  out += "<tr><th colspan=\"2\">Deducted from pay</th><td class=\"num\" id=\"count-rows-all\">";
  out += std::to_string(run_.rows);
  out += "</td><td class=\"num\">";
  AppendTotal(out, deducted, decimals_, "total-deducted");
  out += "</td></tr>\n";
  out +=
      "</tfoot></table>\n"
      "<p class=\"legend\" id=\"totals-legend\">Deducted from pay: the rows under each loan's interest, "
      "capital and insurance concepts (and any other row posted) summed, less the negative capital parts. "
      "A negative capital part is posted, as a positive amount under Cpto_KN, when the installment does "
      "not cover the interest: the interest row holds the whole interest, and that part of it is not "
      "deducted from pay but added to the balance. ";
  out += kTotalsLegend;
  out +=
      " Open the results in a spreadsheet as <code>dorva run --spreadsheet-safe</code> writes them, where no "
      "employee or loan text can become a formula. A code used in several roles shows under each.</p>\n";
  WriteRoleChart(out, order);
  out += "</section>\n";
}

void RunReport::WriteRoleChart(std::string& out, const std::vector<const Total*>& order) const {
  // One bar per concept and role, its length in proportion to its total.
  double largest = 0;
  for (const Total* t : order) {
    const double magnitude = std::fabs(std::strtod(t->amount.exact.Text().c_str(), nullptr));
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
    const std::string amount = t->amount.exact.Text();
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
    out += run::MoneyText(t->amount.rounded.Text(), decimals_);
    out += "</text>\n";
    y += kBarHeight;
  }
  out += "</svg><figcaption>Total per concept code and role</figcaption></figure>\n";
}

void RunReport::WriteReasons(std::string& out) const {
  out += "<section id=\"look\"><h2>What to look at</h2>\n";
  bool any = false;
  for (std::size_t i = 0; i < kReasons; ++i) {
    const std::size_t count = run_.reason_counts[i];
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
    const std::size_t listed = run_.reason_row_ends[i].size();
    if (count > listed) {
      out += "<p class=\"note\">The first " + std::to_string(listed) + " of " + std::to_string(count) +
             " loans:</p>\n";
    }
    AppendLoanList(out, run_.reason_rows[i]);
    out += "</details>\n";
  }
  if (!any) out += "<p>Nothing: every loan was settled the ordinary way.</p>\n";
  if (run_.with_facts != run_.loans) {
    out +=
        "<p class=\"note\">Without the facts of each call (binding version 2) the bound of normal interest, "
        "a "
        "missing insurance concept and interest not generated cannot be told.</p>\n";
  }
  out += "</section>\n";
}

void RunReport::WriteTable(std::string& out) const {
  out += "<section id=\"loans-section\"><h2>Every loan</h2>\n";
  AppendTableControls(out);
  // The columns read the rows of #loan-data (AppendLoanData): data-col
  // names the value a column shows, data-cols the values it is made of.
  out += "<table id=\"loans\" data-unit=\"loans\" data-decimals=\"";
  out += std::to_string(decimals_);
  out +=
      "\" data-fill=\"0\" data-shared=\"0,1\"><thead><tr>"
      "<th data-col=\"0\">Employee</th><th data-col=\"1\">Loan</th>"
      "<th data-kind=\"yesno\" data-col=\"2\">Due</th>"
      "<th data-kind=\"money\" data-col=\"5\" class=\"num\">Interest</th>"
      "<th data-kind=\"capital\" data-cols=\"6,8\" class=\"num\">Capital</th>"
      "<th data-kind=\"money\" data-col=\"7\" class=\"num\">Insurance</th>"
      "<th data-kind=\"deducted\" data-cols=\"5,6,7,9\" data-less=\"8\" class=\"num\">Deducted</th>"
      "<th data-kind=\"money\" data-col=\"4\" data-sum=\"no\" class=\"num\">Balance before</th>"
      "<th data-kind=\"after\" data-cols=\"4,6,8\" data-sum=\"no\" class=\"num\">Balance after</th>"
      "<th data-kind=\"status\" data-cols=\"4,6,8\">Next period</th>"
      "<th data-kind=\"flags\" data-col=\"3\">Look at</th></tr></thead><tbody></tbody>"
      "<tfoot><tr id=\"loans-sums\"></tr></tfoot></table>\n"
      "<p class=\"legend\">Deducted: the loan's interest, capital and insurance (and any other row "
      "posted), each rounded, summed, less a negative capital part (the installment did not cover the "
      "interest), which shows as a negative capital and adds to the balance. Balance after: the balance "
      "less the capital part, as the payroll books it between two periods; a loan whose balance "
      "after is 0 or less is paid off and leaves the payroll next period. The last line sums the loans shown "
      "(filter by an employee's code for the employee's total), each sum of the rounded amounts. Amounts "
      "are rounded to the currency's unit; point at one for its exact value. Click a heading to sort.</p>\n"
      "<script type=\"application/json\" id=\"reason-names\">[";
  for (std::size_t i = 0; i < kReasons; ++i) {
    if (i > 0) out.push_back(',');
    AppendScriptString(out, ReasonId(static_cast<Reason>(i)));
  }
  out += "]</script>\n</section>\n";
}

void AppendTraceLayout(std::string& out, std::string_view trace, const explain::KnownValues& known_values) {
  TraceStep step;
  std::string_view rest = trace;
  bool open_step = false;
  CallStep current{};
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    const bool known = ReadTraceLine(line, known_values, step);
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
}

void RunReport::WriteWhy(std::string& out) const {
  out += "<section id=\"why\"><h2>Why</h2>\n";
  if (run_.traced_loans.empty()) {
    out +=
        "<p>No loan of this run had its trace switches on (Msp:DebugDORVA, MSP:DebugInt).</p>\n</section>\n";
    return;
  }
  out +=
      "<p>The trace lines of each loan explained on request (<code>--explain</code>: its trace turned on "
      "for this run only, the payroll's data untouched, the results the same) and of each loan whose "
      "trace switches were on, laid out step by step.";
  if (run_.traced > limits_.traced_loans) {
    out += " The first " + std::to_string(limits_.traced_loans) + " of " + std::to_string(run_.traced) +
           " traced loans.";
  }
  out += "</p>\n";
  for (const Traced& t : run_.traced_loans) out += t.html;
  out += "</section>\n";
}

void RunReport::WriteChanges(std::string& out) const {
  out += "<section id=\"changes\"><h2>What changed since the last period</h2>\n";
  if (!changes_unknown_.empty()) {
    out += "<p class=\"note\">The period before could not be read: ";
    Text(out, changes_unknown_);
    out += "</p>\n</section>\n";
    return;
  }
  if (previous_.empty() || changes_ == nullptr) {
    out += "<p>No period of the store was settled before this one.</p>\n</section>\n";
    return;
  }
  const explain::RunDiff& d = *changes_;
  out += "<p>Against the period that starts on <span id=\"previous-period\">";
  Text(out, previous_);
  out += "</span>, as its current run settled it: " + std::to_string(d.loans.size()) + " of " +
         std::to_string(d.loans_now) + " loans changed (" + std::to_string(d.loans_before) +
         " before). <code>dorva diff</code> gives the same as a table, CSV or JSON.</p>\n";
  auto money = [this](const DecimalTotal& shown, const DecimalTotal& exact, std::string& to) {
    to += "<span class=\"money\" title=\"";
    to += exact.Text();
    to += "\">";
    to += run::MoneyText(shown.Text(), decimals_);
    to += "</span>";
  };
  out +=
      "<table id=\"changes-totals\"><caption>Per concept code: before + changes = now</caption>\n"
      "<thead><tr><th>Concept</th><th class=\"num\">Before</th><th class=\"num\">Changes</th>"
      "<th class=\"num\">Now</th></tr></thead><tbody>\n";
  for (const explain::ConceptTotal& t : d.totals) {
    DecimalTotal change = t.now_rounded, exact_change = t.now;
    change.Subtract(t.before_rounded);
    exact_change.Subtract(t.before);
    out += "<tr data-concept=\"";
    Text(out, t.concept_code);
    out += "\"><td class=\"code\">";
    Text(out, t.concept_code);
    out += "</td><td class=\"num\">";
    money(t.before_rounded, t.before, out);
    out += "</td><td class=\"num\">";
    money(change, exact_change, out);
    out += "</td><td class=\"num\">";
    money(t.now_rounded, t.now, out);
    out += "</td></tr>\n";
  }
  out +=
      "</tbody></table>\n<p class=\"legend\">Each figure is the sum of the rounded amounts, the change the "
      "difference of the figures shown, so that each line adds up as printed; point at one for its exact "
      "value.</p>\n";
  constexpr std::size_t kListed = 1000;
  out +=
      "<table id=\"changes-loans\"><caption>The loans that changed</caption>\n<thead><tr><th>Employee</th>"
      "<th>Loan</th><th>Concept</th><th class=\"num\">Before</th><th class=\"num\">Now</th>"
      "<th class=\"num\">Change</th><th>Why</th></tr></thead><tbody>\n";
  const auto cell = [this](const std::string& exact, std::string& to) {
    to += "<td class=\"num\">";
    if (!exact.empty()) {
      to += "<span class=\"money\" title=\"";
      to += exact;
      to += "\">";
      to += run::MoneyText(exact, decimals_);
      to += "</span>";
    }
    to += "</td>";
  };
  for (std::size_t i = 0; i < d.loans.size() && i < kListed; ++i) {
    const explain::LoanChange& l = d.loans[i];
    for (std::size_t c = 0; c < l.concepts.size(); ++c) {
      const explain::ConceptChange& cc = l.concepts[c];
      out += "<tr><td class=\"code\">";
      Text(out, l.employee);
      out += "</td><td class=\"code\">";
      Text(out, l.loan);
      out += "</td><td class=\"code\">";
      Text(out, cc.concept_code);
      out += "</td>";
      cell(cc.before, out);
      cell(cc.now, out);
      // The change as shown: the difference of the rounded amounts.
      DecimalTotal shown;
      if (!cc.now.empty()) shown.Add(std::strtod(run::RoundedDecimal(cc.now, decimals_).c_str(), nullptr));
      if (!cc.before.empty())
        shown.Subtract(std::strtod(run::RoundedDecimal(cc.before, decimals_).c_str(), nullptr));
      out += "<td class=\"num\"><span class=\"money\" title=\"";
      out += cc.change;
      out += "\">";
      out += run::MoneyText(shown.Text(), decimals_);
      out += "</span></td>";
      out += "<td>";
      if (c == 0) Text(out, l.reason);
      out += "</td></tr>\n";
    }
  }
  out += "</tbody></table>\n";
  if (d.loans.size() > kListed) {
    out += "<p class=\"note\">The first " + std::to_string(kListed) + " of " +
           std::to_string(d.loans.size()) +
           " loans that changed; <code>dorva diff</code> lists them all.</p>\n";
  }
  out += "</section>\n";
}

void RunReport::WriteStart(std::string& out) const {
  BeginPage(out, "Payroll run " + PeriodText(scenario_));
  // The table's rows come first, so that a page written as the run goes
  // holds them before the figures that are known only at its end.
  out += "<script type=\"application/json\" id=\"loan-data\">[";
}

void RunReport::WriteRest(std::string& out) const {
  out += "]</script>\n";
  out += "<header><h1>Payroll run <span id=\"period\">";
  Text(out, PeriodText(scenario_));
  out += store_ ? "</span></h1><p>Store <span class=\"code\" id=\"store-name\">"
                : "</span></h1><p>Scenario <span class=\"code\" id=\"scenario-name\">";
  Text(out, source_name_);
  out += "</span></p></header>\n<main>\n";
  WriteGlance(out);
  if (store_) WriteChanges(out);
  WriteReasons(out);
  WriteTable(out);
  WriteWhy(out);
  out += "</main>\n";
  EndPage(out, kTableScript);
}

void RunReport::End() {
  std::string rest;
  WriteRest(rest);
  hand_(pending_, rest);
  pending_.clear();
}

std::string RunReport::Page() const {
  std::string out;
  out.reserve(loan_data_.size() + std::size_t{64} * 1024);
  WriteStart(out);
  out += loan_data_;
  WriteRest(out);
  return out;
}

}  // namespace dorva::report
