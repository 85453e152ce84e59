#include "scenario/plausibility.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "dorva/field_codec.hpp"
#include "dorva/layout.h"
#include "host/concept_code.h"
#include "host/day_count.h"
#include "host/day_number.h"
#include "host/real_text.h"
#include "scenario/loan_names.h"
#include "scenario/scenario_writer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // Built in a register: bytes stored one by one and read back as a word
  // would stall the loads of every loan.
  const std::string_view key = host::ConceptKey(code);
  std::uint32_t w = 0;
  for (std::size_t i = 0; i < key.size(); ++i)
    w |= std::uint32_t{static_cast<unsigned char>(key[i])} << (8 * i);
  return w;
}

// The bytes of a word, the first one lowest, each with its high bit set
// where the byte is not 0 (exactly: no carry crosses a byte).
constexpr std::uint64_t kLowBits = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;
constexpr std::uint64_t NonZeroBytes(std::uint64_t w) {
  return (((w & ~kHighBits) + ~kHighBits) | w) & kHighBits;
}
// The high bits of the bytes of `w` that come before its first 0 byte
// and are no space, the others clear.
constexpr std::uint64_t TextBytes(std::uint64_t w) {
  // The lowest 0 byte has its high bit set here (higher ones may too).
  const std::uint64_t zero = (w - kLowBits) & ~w & kHighBits;
  const std::uint64_t text = NonZeroBytes(w ^ (kLowBits * ' '));
  return zero == 0 ? text : text & ((zero & (~zero + 1)) - 1);
}

// The eight bytes at `p` as a word, the first byte lowest.
std::uint64_t LoadWord(const unsigned char* p) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// ConceptWord of the text of a field of 4 bytes or more at `p` (up to its
// first NUL), read where it stands.
std::uint32_t FieldConceptWord(const unsigned char* p) {
  std::uint32_t first_four;
  std::memcpy(&first_four, p, sizeof first_four);
  const std::uint64_t w = first_four;  // as if a NUL followed
  const auto length = static_cast<unsigned>(std::bit_width(TextBytes(w)) / 8);
  return static_cast<std::uint32_t>(w & ((std::uint64_t{1} << (8 * length)) - 1));
}

// The hash of a concept word in a table of 2^(32 - shift) slots.
std::size_t ConceptSlot(std::uint32_t word, unsigned shift) {
  return static_cast<std::size_t>((word * 0x9E3779B1u) >> shift);
}

// The length of the text of the field of kWidth bytes at `p`, as
// EmployeeCode and LoanNumber give it (up to the first NUL, trailing spaces
// removed). With SSE2, 16 bytes at a time, which reads up to 15 bytes past
// the field: its record must hold them.
template <std::size_t kWidth>
std::size_t TextLength(const unsigned char* p) {
#if defined(__SSE2__)
  static_assert(kWidth < 64);
  // A bit a byte: the NULs (one at the field's end) and the spaces.
  std::uint64_t nuls = std::uint64_t{1} << kWidth, spaces = 0;
  for (std::size_t at = 0; at < kWidth; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const auto bits = [&](char c) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))))}
             << at;
    };
    nuls |= bits('\0');
    spaces |= bits(' ');
  }
  const std::uint64_t before_nul = (nuls & (~nuls + 1)) - 1;
  return static_cast<std::size_t>(std::bit_width(before_nul & ~spaces));
#else
  return host::TrimTrailingSpaces(codec::LoadText(p, kWidth)).size();
#endif
}

// Mixes the first `length` bytes at `p` (zero beyond them) into `h`.
std::uint64_t MixText(std::uint64_t h, const unsigned char* p, std::size_t length) {
  for (std::size_t at = 0; at < length; at += 8) {
    std::uint64_t w = LoadWord(p + at);
    if (length - at < 8) w &= (std::uint64_t{1} << (8 * (length - at))) - 1;
    h = (h ^ w) * 0x9E3779B97F4A7C15u;
    h ^= h >> 32;
  }
  return h;
}

// A real as a finding shows it: the shortest text that reads back as it, in
// positional notation from 1e-6 to under 1e15, beyond those in scientific
// notation (a rate of 1e308 is no 309-digit number).
std::string Real(double v) {
  const double size = std::fabs(v);
  if (!std::isfinite(v) || v == 0 || (size >= 1e-6 && size < 1e15)) return host::RealText(v);
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
  return {text, r.ptr};
}

bool AllZero(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Whether a loan gives no field: every byte blank but those the module may
// have written back since (F_Ult_Int and Per_I).
bool GivesNoField(const LoanImage& loan) {
  if (loan.balance != 0 || !AllZero(loan.cmp.data(), DORVA_CMP_SIZE)) return false;
  std::array<unsigned char, DORVA_MSP_SIZE> msp = loan.msp;
  std::memset(msp.data() + DORVA_MSP_F_ULT_INT, 0, 4);
  std::memset(msp.data() + DORVA_MSP_PER_I, 0, 4);
  return AllZero(msp.data(), msp.size());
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
  m += ": " + FindingPath(f) + ": " + f.what;
  if (f.loan != kNoLoan) m += " (employee " + f.employee + ", loan " + f.loan_number + ")";
  return m;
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

PlausibilityCheck::PlausibilityCheck(const Scenario& setting, std::size_t loans, Keep keep, unsigned threads,
                                     std::size_t loans_per_thread)
    : keep_(keep),
      threads_(std::max(threads, 1u)),
      loans_per_thread_(std::max<std::size_t>(loans_per_thread, 1)) {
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
  std::vector<std::uint32_t> codes;
  for (const std::string& code : setting.concepts) codes.push_back(ConceptWord(code));
  std::sort(codes.begin(), codes.end());
  concept_lines_.resize((codes.size() + 15) / 16);
  for (std::size_t i = 0; i < codes.size(); ++i) concept_lines_[i / 16].codes[i % 16] = codes[i];
  concepts_ = concept_lines_.empty() ? nullptr : concept_lines_[0].codes.data();
  concept_count_ = codes.size();
  unsigned bits = 4;
  while ((std::size_t{1} << bits) < 2 * codes.size()) ++bits;
  concept_shift_ = 32 - bits;
  concept_table_.assign(std::size_t{1} << bits, 0);
  for (const std::uint32_t code : codes) {
    if (code == 0) continue;
    std::size_t k = ConceptSlot(code, concept_shift_);
    while (concept_table_[k] != 0 && concept_table_[k] != code) k = (k + 1) & (concept_table_.size() - 1);
    concept_table_[k] = code;
  }

  if (loans > 0) {
    pair_memory_ = platform::ZeroedMemory(loans * sizeof(std::uint64_t));
    pairs_ = static_cast<std::uint64_t*>(pair_memory_.data());
  }
  loans_ = loans;
}

PlausibilityCheck::~PlausibilityCheck() = default;

bool PlausibilityCheck::InConceptFile(std::uint32_t word) const {
  // A concept file of a few lines is looked through whole, a line at a time
  // and without a branch per code (no code packs to 0, which fills the last
  // line): loans mostly name the same few codes, and a search that branches
  // on each comparison costs more than the calls.
  if (concept_lines_.size() <= 4) {
    bool found = false;
    for (const CodeLine& line : concept_lines_) {
      for (const std::uint32_t code : line.codes) found |= code == word;
    }
    return found;
  }
  return std::binary_search(concepts_, concepts_ + concept_count_, word);
}

bool PlausibilityCheck::KnownConcept(std::uint32_t word) const {
  const std::size_t mask = concept_table_.size() - 1;
  for (std::size_t k = ConceptSlot(word, concept_shift_);; k = (k + 1) & mask) {
    if (concept_table_[k] == word) return true;
    if (concept_table_[k] == 0) return false;
  }
}

void PlausibilityCheck::Add(Finding f) {
  Count(f.loan == kNoLoan ? 0 : f.loan, f.kind);
  if (keep_ == Keep::kCounts) return;
  const std::lock_guard lock(mutex_);
  found_.push_back(std::move(f));
}

void PlausibilityCheck::NotePair(std::size_t index, const LoanImage& loan) {
  // A hash of the two texts, EmployeeCode and LoanNumber, read as words
  // where they stand: their lengths, then the bytes of each.
  static_assert(DORVA_MSP_PRESTAMO + DORVA_MSP_PRESTAMO_WIDTH + 15 <= DORVA_MSP_SIZE &&
                DORVA_MSP_EMPLEADO + DORVA_MSP_EMPLEADO_WIDTH + 15 <= DORVA_MSP_SIZE);
  const unsigned char* employee = loan.msp.data() + DORVA_MSP_EMPLEADO;
  const unsigned char* number = loan.msp.data() + DORVA_MSP_PRESTAMO;
  const std::size_t employee_length = TextLength<DORVA_MSP_EMPLEADO_WIDTH>(employee);
  const std::size_t number_length = TextLength<DORVA_MSP_PRESTAMO_WIDTH>(number);
  std::uint64_t h = (employee_length << 8 | number_length) * 0xC2B2AE3D27D4EB4Fu;
  h = MixText(MixText(h, employee, employee_length), number, number_length);
  // The top bits pick a loan's pile, the low ones its slot: all bits mixed.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDu;
  h ^= h >> 33;
  pairs_[index] = h == 0 ? 1 : h;
}

void PlausibilityCheck::CheckLoan(std::size_t index, const LoanImage& loan, const CallDecision& decision) {
  const unsigned char* msp = loan.msp.data();
  const unsigned char* cmp = loan.cmp.data();
  // The words are made only when the finding is kept.
  auto add = [&](FindingKind kind, std::string_view field, const auto& what) {
    if (keep_ == Keep::kCounts) return Count(index, kind);
    Add({kind, index, field, std::string(EmployeeCode(loan)), std::string(LoanNumber(loan)), what()});
  };
  if (loan.balance == 0 && GivesNoField(loan)) {
    add(FindingKind::kEmptyLoan, {},
        [] { return std::string("the loan gives no field: no employee, loan, installment or concept"); });
    return;
  }
  NotePair(index, loan);
  const double installment = codec::LoadReal(msp + DORVA_MSP_CUOTA);
  if (installment < 0) {
    add(FindingKind::kNegativeInstallment, "MSP.Cuota",
        [&] { return "a negative installment: Cuota " + Real(installment); });
  } else if (installment == 0 && decision.due) {
    add(FindingKind::kNoInstallment, "MSP.Cuota", [] {
      return std::string(
          "no installment (Cuota 0 or not given) where an installment falls due in the period");
    });
  }
  const double rate = codec::LoadReal(msp + DORVA_MSP_I);
  if (rate < 0 || rate > kHighestPlausibleRate) {
    add(FindingKind::kImplausibleRate, "MSP.I", [&] {
      return "a rate of " + Real(rate) + " % a year, outside 0 to " + Real(kHighestPlausibleRate) + " %";
    });
  }
  if (concept_count_ > 0) {
    struct Code {
      std::size_t offset, width;
      std::string_view field;
    };
    static constexpr Code kCodes[] = {{DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH, "CMP.Cpto_K"},
                                      {DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH, "CMP.Cpto_I"},
                                      {DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH, "CMP.Cpto_S"}};
    static_assert(DORVA_CMP_CPTO_K_WIDTH >= 4 && DORVA_CMP_CPTO_I_WIDTH >= 4 && DORVA_CMP_CPTO_S_WIDTH >= 4);
    for (const Code& c : kCodes) {
      const std::uint32_t word = FieldConceptWord(cmp + c.offset);
      if (word != 0 && KnownConcept(word)) continue;
      const std::string_view code = codec::LoadText(cmp + c.offset, c.width);
      if (word == 0 && (host::IsBlank(code) || InConceptFile(0))) continue;
      add(FindingKind::kUnknownConcept, c.field,
          [&] { return "concept " + std::string(host::ConceptKey(code)) + " is not in the concept file"; });
    }
  }
  if (period_end_ > 0) {
    const codec::PackedDate dated = codec::LoadDate(msp + DORVA_MSP_F_PRESTAMO);
    if (host::DayNumberFromDate(dated) > period_end_) {
      add(FindingKind::kLoanAfterPeriod, "MSP.F_Prestamo", [&] {
        return "the loan is dated " + DateText(dated) + ", after its period ends on " + period_end_text_;
      });
    }
  }
  if (loan.balance <= 0 && decision.deducts) {
    add(FindingKind::kDeductsWithoutBalance, "balance",
        [&] { return "a balance of " + Real(loan.balance) + ", and the call still deducts"; });
  }
}

std::vector<PlausibilityCheck::Repeat> PlausibilityCheck::Repeats() const {
  // Two steps on every thread, so that each works in its cache: first each
  // thread deals the pairs of its own range of loans into piles by the top
  // bits of their hash; then each thread takes whole piles, each pile from
  // every range in scenario order, into a small table: the first loan of a
  // pair claims its slot, every later one is a repeat of it.
  constexpr unsigned kPileBits = 8;
  constexpr std::size_t kPiles = std::size_t{1} << kPileBits;
  struct Pair {
    std::uint64_t hash;
    std::size_t index;
  };
  const auto threads =
      static_cast<unsigned>(std::clamp<std::size_t>(loans_ / loans_per_thread_, 1, threads_));
  // Each range's pairs, pile after pile, and where each pile begins in it.
  std::vector<std::unique_ptr<Pair[]>> dealt_pairs(threads);
  std::vector<std::array<std::size_t, kPiles + 1>> pile_starts(threads);
  std::vector<std::vector<Repeat>> found(threads);
  std::barrier dealt(threads);
  auto work = [&](unsigned t) {
    const std::size_t from = loans_ * t / threads, to = loans_ * (t + 1) / threads;
    std::array<std::size_t, kPiles + 1>& starts = pile_starts[t];
    starts.fill(0);
    for (std::size_t i = from; i < to; ++i) {
      if (pairs_[i] != 0) ++starts[(pairs_[i] >> (64 - kPileBits)) + 1];
    }
    for (std::size_t p = 0; p < kPiles; ++p) starts[p + 1] += starts[p];
    dealt_pairs[t].reset(new Pair[starts[kPiles]]);  // each written before it is read
    Pair* mine = dealt_pairs[t].get();
    std::array<std::size_t, kPiles> next;
    std::copy(starts.begin(), starts.end() - 1, next.begin());
    for (std::size_t i = from; i < to; ++i) {
      const std::uint64_t hash = pairs_[i];
      if (hash != 0) mine[next[hash >> (64 - kPileBits)]++] = {hash, i};
    }
    dealt.arrive_and_wait();
    std::vector<Pair> slots;
    for (std::size_t p = t; p < kPiles; p += threads) {
      std::size_t count = 0;
      for (unsigned r = 0; r < threads; ++r) count += pile_starts[r][p + 1] - pile_starts[r][p];
      slots.assign(std::bit_ceil(2 * count + 16), Pair{0, 0});
      const std::size_t mask = slots.size() - 1;
      for (unsigned r = 0; r < threads; ++r) {
        for (std::size_t k0 = pile_starts[r][p]; k0 < pile_starts[r][p + 1]; ++k0) {
          const Pair& pair = dealt_pairs[r][k0];
          for (std::size_t k = pair.hash & mask;; k = (k + 1) & mask) {
            if (slots[k].hash == 0) {
              slots[k] = pair;
              break;
            }
            if (slots[k].hash == pair.hash) {
              found[t].push_back({pair.index, slots[k].index});
              break;
            }
          }
        }
      }
    }
  };
  std::vector<std::thread> started;
  for (unsigned t = 1; t < threads; ++t) started.emplace_back(work, t);
  work(0);
  for (std::thread& t : started) t.join();
  std::vector<Repeat> all;
  for (std::vector<Repeat>& f : found) all.insert(all.end(), f.begin(), f.end());
  std::sort(all.begin(), all.end(), [](const Repeat& a, const Repeat& b) { return a.index < b.index; });
  return all;
}

Findings PlausibilityCheck::Finish(const LoanArray* loans) {
  Findings out;
  for (const Counts& shard : counts_) {
    for (std::size_t k = 0; k < kFindingKinds; ++k) out.counts[k] += shard.kinds[k].load();
  }
  std::size_t& repeated = out.counts[static_cast<std::size_t>(FindingKind::kRepeatedLoan)];
  for (const Repeat& r : Repeats()) {
    if (keep_ == Keep::kCounts) {
      ++repeated;
      continue;
    }
    // With the loans at hand, two pairs of one hash must also be the same
    // texts.
    std::string employee, number;
    if (loans != nullptr) {
      const LoanImage& a = (*loans)[r.index];
      const LoanImage& b = (*loans)[r.first];
      if (EmployeeCode(a) != EmployeeCode(b) || LoanNumber(a) != LoanNumber(b)) continue;
      employee = EmployeeCode(a);
      number = LoanNumber(a);
    }
    ++repeated;
    found_.push_back({FindingKind::kRepeatedLoan, r.index, "MSP.Prestamo", std::move(employee),
                      std::move(number),
                      "the same employee and loan as loans[" + std::to_string(r.first) +
                          "]: deducted again in the same period"});
  }
  if (keep_ == Keep::kCounts) return out;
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
