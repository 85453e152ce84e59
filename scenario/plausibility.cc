#include "scenario/plausibility.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <map>

#include "dorva/field_codec.hpp"
#include "dorva/layout.h"
#include "host/concept_code.h"
#include "host/day_count.h"
#include "host/day_number.h"
#include "host/real_text.h"
#include "scenario/loan_names.h"
#include "scenario/scenario_writer.h"

namespace dorva::scenario {
namespace {

constexpr std::string_view kNames[kFindingKinds] = {
    "period-ends-before-start", "period-length",           "empty-loan",       "repeated-loan",
    "no-installment",           "negative-installment",    "implausible-rate", "unknown-concept",
    "loan-after-period",        "deducts-without-balance",
};

// A concept code as the look-ups compare it (its first 4 characters,
// trailing spaces removed), packed into one word: the codes hold no NUL.
std::uint32_t ConceptWord(std::string_view code) {
  const std::string_view key = host::ConceptKey(code);
  std::uint32_t w = 0;
  std::memcpy(&w, key.data(), key.size());
  return w;
}

std::string Real(double v) { return host::RealText(v); }

bool AllZero(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

}  // namespace

std::string_view FindingName(FindingKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

std::string FindingPath(const Finding& f) {
  if (f.loan == kNoLoan) return std::string(f.field);
  std::string path = "loans[" + std::to_string(f.loan) + "]";
  if (!f.field.empty()) path += "." + std::string(f.field);
  return path;
}

std::string FindingMessage(std::string_view source, const Finding& f) {
  std::string m(source);
  if (f.line != 0) m += ":" + std::to_string(f.line) + ":" + std::to_string(f.column);
  m += ": " + FindingPath(f) + ": ";
  if (f.loan != kNoLoan) m += "employee " + f.employee + ", loan " + f.loan_number + ": ";
  return m + f.what;
}

std::size_t Findings::total() const {
  std::size_t n = 0;
  for (const std::size_t c : counts) n += c;
  return n;
}

std::string Findings::Summary() const {
  const std::size_t n = total();
  if (n == 0) return {};
  std::string s = std::to_string(n) + (n == 1 ? " plausibility finding (" : " plausibility findings (");
  bool first = true;
  for (std::size_t k = 0; k < kFindingKinds; ++k) {
    if (counts[k] == 0) continue;
    if (!first) s += ", ";
    first = false;
    s += std::to_string(counts[k]) + " " + std::string(kNames[k]);
  }
  return s + "): see dorva check";
}

PlausibilityCheck::PlausibilityCheck(const Scenario& setting, std::size_t loans, Keep keep) : keep_(keep) {
  const codec::PackedDate first = codec::LoadDate(setting.cpr.data() + DORVA_CPR_F_INI);
  const codec::PackedDate last = codec::LoadDate(setting.cpr.data() + DORVA_CPR_F_FIN);
  const host::DayNumber first_day = host::DayNumberFromDate(first);
  period_end_ = host::DayNumberFromDate(last);
  period_end_text_ = DateText(last);
  if (first_day > 0 && period_end_ > 0) {
    if (period_end_ < first_day) {
      Add({FindingKind::kPeriodEndsBeforeStart,
           kNoLoan,
           "period.F_Fin",
           {},
           {},
           "the period ends on " + DateText(last) + ", before it starts on " + DateText(first)});
    } else {
      const double paid = codec::LoadReal(setting.tnm.data() + DORVA_TNM_DIAS_P);
      const std::int64_t days = host::PeriodDays(first_day, period_end_);
      if (paid > 0 && (static_cast<double>(days) > paid + kPeriodDaysSlack ||
                       static_cast<double>(days) < paid - kPeriodDaysSlack)) {
        Add({FindingKind::kPeriodLength,
             kNoLoan,
             "period.F_Fin",
             {},
             {},
             "the period runs " + std::to_string(days) + " days, from " + DateText(first) + " to " +
                 DateText(last) + ", for a payroll type that pays " + Real(paid) + " (payroll_type.dias_p)"});
      }
    }
  }
  for (const std::string& code : setting.concepts) concepts_.push_back(ConceptWord(code));
  std::sort(concepts_.begin(), concepts_.end());

  // Twice as many slots as pairs at least, so that a probe ends soon.
  std::size_t slots = std::bit_ceil(std::max<std::size_t>(2 * loans, 1024));
  pair_memory_ = platform::ZeroedMemory(slots * sizeof(PairSlot));
  pairs_ = static_cast<PairSlot*>(pair_memory_.data());
  pair_mask_ = slots - 1;
}

PlausibilityCheck::~PlausibilityCheck() = default;

void PlausibilityCheck::Add(Finding f) {
  Count(f.kind);
  if (keep_ == Keep::kCounts) return;
  const std::lock_guard lock(mutex_);
  found_.push_back(std::move(f));
}

void PlausibilityCheck::NotePair(std::size_t index, const LoanImage& loan) {
  const std::string_view employee = EmployeeCode(loan);
  const std::string_view number = LoanNumber(loan);
  char key[DORVA_MSP_EMPLEADO_WIDTH + DORVA_MSP_PRESTAMO_WIDTH + 1];
  std::memcpy(key, employee.data(), employee.size());
  key[employee.size()] = '\0';  // no text holds a NUL: the pair reads back one way only
  std::memcpy(key + employee.size() + 1, number.data(), number.size());
  std::uint64_t hash = std::hash<std::string_view>{}({key, employee.size() + 1 + number.size()});
  if (hash == 0) hash = 1;
  for (std::size_t s = hash & pair_mask_;; s = (s + 1) & pair_mask_) {
    std::atomic_ref<std::uint64_t> slot(pairs_[s].hash);
    std::uint64_t seen = slot.load(std::memory_order_relaxed);
    if (seen == 0) {
      if (slot.compare_exchange_strong(seen, hash, std::memory_order_relaxed)) {
        pairs_[s].index = index;  // read only once every loan is checked
        return;
      }
    }
    if (seen == hash) break;
  }
  Count(FindingKind::kRepeatedLoan);
  const std::lock_guard lock(mutex_);
  Repeat& r = repeats_.emplace_back();
  r.hash = hash;
  r.index = index;
  if (keep_ == Keep::kAll) {
    r.employee = employee;
    r.loan_number = number;
  }
}

void PlausibilityCheck::CheckLoan(std::size_t index, const LoanImage& loan, const CallDecision& decision) {
  const unsigned char* msp = loan.msp.data();
  const unsigned char* cmp = loan.cmp.data();
  auto add = [&](FindingKind kind, std::string_view field, std::string what) {
    if (keep_ == Keep::kCounts) return Count(kind);
    Add({kind, index, field, std::string(EmployeeCode(loan)), std::string(LoanNumber(loan)),
         std::move(what)});
  };
  if (loan.balance == 0 && AllZero(msp, DORVA_MSP_SIZE) && AllZero(cmp, DORVA_CMP_SIZE)) {
    add(FindingKind::kEmptyLoan, {}, "the loan gives no field: no employee, loan, installment or concept");
    return;
  }
  NotePair(index, loan);
  const double installment = codec::LoadReal(msp + DORVA_MSP_CUOTA);
  if (installment < 0) {
    add(FindingKind::kNegativeInstallment, "MSP.Cuota", "a negative installment: Cuota " + Real(installment));
  } else if (installment == 0 && decision.due) {
    add(FindingKind::kNoInstallment, "MSP.Cuota",
        "no installment (Cuota 0 or not given) where an installment falls due in the period");
  }
  const double rate = codec::LoadReal(msp + DORVA_MSP_I);
  if (rate < 0 || rate > kHighestPlausibleRate) {
    add(FindingKind::kImplausibleRate, "MSP.I",
        "a rate of " + Real(rate) + " % a year, outside 0 to " + Real(kHighestPlausibleRate) + " %");
  }
  if (!concepts_.empty()) {
    struct Code {
      std::size_t offset, width;
      std::string_view field;
    };
    static constexpr Code kCodes[] = {{DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH, "CMP.Cpto_K"},
                                      {DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH, "CMP.Cpto_I"},
                                      {DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH, "CMP.Cpto_S"}};
    for (const Code& c : kCodes) {
      const std::string_view code = codec::LoadText(cmp + c.offset, c.width);
      if (host::IsBlank(code) || std::binary_search(concepts_.begin(), concepts_.end(), ConceptWord(code)))
        continue;
      add(FindingKind::kUnknownConcept, c.field,
          "concept " + std::string(host::ConceptKey(code)) + " is not in the concept file");
    }
  }
  if (period_end_ > 0) {
    const codec::PackedDate dated = codec::LoadDate(msp + DORVA_MSP_F_PRESTAMO);
    if (host::DayNumberFromDate(dated) > period_end_) {
      add(FindingKind::kLoanAfterPeriod, "MSP.F_Prestamo",
          "the loan is dated " + DateText(dated) + ", after its period ends on " + period_end_text_);
    }
  }
  if (loan.balance <= 0 && decision.deducts) {
    add(FindingKind::kDeductsWithoutBalance, "balance",
        "a balance of " + Real(loan.balance) + ", and the call still deducts");
  }
}

Findings PlausibilityCheck::Finish() {
  Findings out;
  for (std::size_t k = 0; k < kFindingKinds; ++k) out.counts[k] = counts_[k].load();
  if (keep_ == Keep::kCounts) return out;
  // Each repeated pair: the loan that claimed its slot and those that met
  // it taken, in whatever order the threads came; the least of them is the
  // first, every other one a repeat of it.
  std::map<std::uint64_t, std::vector<Repeat*>> pairs;
  for (Repeat& r : repeats_) pairs[r.hash].push_back(&r);
  for (auto& [hash, met] : pairs) {
    std::size_t claimed = 0;
    for (std::size_t s = hash & pair_mask_;; s = (s + 1) & pair_mask_) {
      if (pairs_[s].hash == hash) {
        claimed = pairs_[s].index;
        break;
      }
    }
    Repeat* least = *std::min_element(met.begin(), met.end(),
                                      [](const Repeat* a, const Repeat* b) { return a->index < b->index; });
    std::size_t first = claimed;
    if (least->index < claimed) std::swap(first, least->index);  // the names are the same pair's
    for (Repeat* r : met) {
      found_.push_back({FindingKind::kRepeatedLoan, r->index, "MSP.Prestamo", std::move(r->employee),
                        std::move(r->loan_number),
                        "the same employee and loan as loans[" + std::to_string(first) +
                            "]: deducted again in the same period"});
    }
  }
  repeats_.clear();
  // In scenario order, the period's first; a loan's by kind.
  std::sort(found_.begin(), found_.end(), [](const Finding& a, const Finding& b) {
    const std::size_t la = a.loan == kNoLoan ? 0 : a.loan + 1;
    const std::size_t lb = b.loan == kNoLoan ? 0 : b.loan + 1;
    if (la != lb) return la < lb;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.field < b.field;
  });
  out.list = std::move(found_);
  found_.clear();
  return out;
}

}  // namespace dorva::scenario
