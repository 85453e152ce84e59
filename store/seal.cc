/*
 * Turns loans, periods, runs and explanations into canonical bytes and hashes them with SHA-256.
 * The Put functions append values to a string in one fixed form, so that equal data gives equal
 * bytes on every machine. Loan digests feed a period's digest; a run's rows, trace, write-backs
 * and facts are hashed as four separate sections. SealOf then binds the run's record, its period's
 * digest, a previous digest and those sections into one value. The order in which data is appended
 * is part of each result, and changing an encoding changes the digests that depend on it.
 */
#include "store/seal.h"

#include <openssl/evp.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "dorva/field_codec.hpp"
#include "dorva/layout.h"
#include "store/date_text.h"
#include "store/loan_columns.h"

namespace dorva::store {

namespace {

// The algorithm fetched once: fetching it at each digest costs more than
// hashing a loan.
const EVP_MD* Algorithm() {
  // Initialised once, even when several threads arrive together, and kept for the life of the
  // process.
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (md == nullptr) throw std::bad_alloc();
  return md;
}

}  // namespace

struct Sha256::Context {
  EVP_MD_CTX* md = nullptr;
  Context() : md(EVP_MD_CTX_new()) {
    if (md == nullptr || EVP_DigestInit_ex2(md, Algorithm(), nullptr) != 1) throw std::bad_alloc();
  }
  ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : ctx_(std::make_unique<Context>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Add(const void* data, std::size_t size) {
  // An empty view may carry a null pointer, so nothing is passed on for size 0.
  if (size > 0) EVP_DigestUpdate(ctx_->md, data, size);
}

Digest Sha256::Finish() {
  Digest d{};
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx_->md, d.data(), &n);
  // Restarts the context, so that the same object can hash the next message without a new
  // allocation; DigestOf and the Finish methods below rely on this.
  EVP_DigestInit_ex2(ctx_->md, Algorithm(), nullptr);
  return d;
}

std::string DigestHex(const Digest& d) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(64, '0');
  for (std::size_t i = 0; i < d.size(); ++i) {
    // High nibble first: byte 167 (0xa7) gives "a7".
    hex[2 * i] = kDigits[d[i] >> 4];
    hex[2 * i + 1] = kDigits[d[i] & 15];
  }
  return hex;
}

// Accepts just what DigestHex writes: 64 characters, lower case. On false, `out` may already hold
// some of the leading bytes.
bool ParseDigestHex(std::string_view hex, Digest& out) {
  if (hex.size() != 64) return false;
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return true;
}

// Eight bytes, least significant first, whatever the host's byte order: 258 becomes 02 01 and six
// zero bytes, and -1 becomes eight ff bytes.
void PutWhole(std::string& out, std::int64_t v) {
  unsigned char b[8];
  auto u = static_cast<std::uint64_t>(v);
  for (unsigned char& byte : b) {
    byte = static_cast<unsigned char>(u & 0xff);
    u >>= 8;
  }
  out.append(reinterpret_cast<const char*>(b), sizeof b);
}

// The length goes first, in four bytes, so that neighbouring texts cannot run together: "ab","c"
// and "a","bc" give different bytes.
void PutText(std::string& out, std::string_view text) {
  const auto n = static_cast<std::uint32_t>(text.size());
  const unsigned char b[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                              static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  out.append(reinterpret_cast<const char*>(b), sizeof b);
  out.append(text);
}

void PutReal(std::string& out, double v) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  // NaN has many bit patterns, and -0.0 equals 0.0 with other bits; each is reduced to one pattern
  // so that equal values hash alike.
  if (std::isnan(v)) bits = 0x7ff8000000000000ULL;
  if (v == 0) bits = 0;
  PutWhole(out, static_cast<std::int64_t>(bits));
}

namespace {

// A date as DateText writes it ("YYYY-MM-DD", "" for none), without the
// formatting of a general printf: a period has millions of dates.
void PutDate(std::string& out, codec::PackedDate d) {
  if (d.IsEmpty()) return PutText(out, {});
  // The digits below have room for four, two and two places; a larger part would be cut, so it
  // goes through DateText. An impossible date within those widths, such as month 13, is still
  // written digit by digit.
  if (d.year > 9999 || d.month > 99 || d.day > 99) return PutText(out, DateText(d));
  char text[10] = {static_cast<char>('0' + d.year / 1000),
                   static_cast<char>('0' + d.year / 100 % 10),
                   static_cast<char>('0' + d.year / 10 % 10),
                   static_cast<char>('0' + d.year % 10),
                   '-',
                   static_cast<char>('0' + d.month / 10 % 10),
                   static_cast<char>('0' + d.month % 10),
                   '-',
                   static_cast<char>('0' + d.day / 10 % 10),
                   static_cast<char>('0' + d.day % 10)};
  PutText(out, {text, sizeof text});
}

// The position leads, so the same loan at another place has another digest. Columns follow in the
// order of LoanColumns(); reordering them or changing a kind changes every loan's digest.
void PutLoan(std::string& out, std::uint64_t position, const scenario::LoanImage& loan) {
  PutWhole(out, static_cast<std::int64_t>(position));
  for (const LoanColumn& c : LoanColumns()) {
    switch (c.field.kind) {
      case scenario::FieldKind::kText:
        PutText(out, GetText(loan, c));
        break;
      case scenario::FieldKind::kReal:
        PutReal(out, GetReal(loan, c));
        break;
      case scenario::FieldKind::kWhole:
        PutWhole(out, GetWhole(loan, c));
        break;
      case scenario::FieldKind::kDate:
        PutDate(out, GetDate(loan, c));
        break;
    }
  }
}

Digest DigestOf(std::string_view bytes) {
  // One hash for each thread, reused without locking; Finish leaves it empty for the next call.
  thread_local Sha256 hash;
  hash.Add(bytes);
  return hash.Finish();
}

}  // namespace

Digest LoanDigest(std::uint64_t position, const scenario::LoanImage& loan) {
  // Cleared rather than rebuilt, so the buffer's memory serves the next loan on this thread.
  thread_local std::string canon;
  canon.clear();
  PutLoan(canon, position, loan);
  return DigestOf(canon);
}

void PeriodDigest::Setting(const scenario::Scenario& s, std::string_view skipped) {
  // Replaces any earlier setting. The leading tag keeps a period's bytes apart from those of a run
  // or of explanations.
  setting_.assign("dorva period 1\n");
  PutText(setting_, DateText(codec::LoadDate(s.cpr.data() + DORVA_CPR_F_INI)));
  PutText(setting_, DateText(codec::LoadDate(s.cpr.data() + DORVA_CPR_F_FIN)));
  PutReal(setting_, codec::LoadReal(s.tnm.data() + DORVA_TNM_DIAS_P));
  PutReal(setting_, codec::LoadReal(s.tnm.data() + DORVA_TNM_FAC_SEG));
  PutReal(setting_, codec::LoadReal(s.tnm.data() + DORVA_TNM_DIV_SEG));
  PutText(setting_, skipped);
  // Each list is preceded by its count, so an entry cannot pass from the concepts to the variables
  // without changing the bytes.
  PutWhole(setting_, static_cast<std::int64_t>(s.concepts.size()));
  for (const std::string& code : s.concepts) PutText(setting_, code);
  PutWhole(setting_, static_cast<std::int64_t>(s.variables.size()));
  for (const auto& v : s.variables) {
    PutText(setting_, v.name);
    PutText(setting_, v.concept_code);
    PutText(setting_, v.value);
  }
}

Digest PeriodDigest::With(std::uint64_t count, const Digest& loans) const {
  // Works on a copy, so setting_ can serve for further digests.
  std::string canon = setting_;
  PutWhole(canon, static_cast<std::int64_t>(count));
  canon.append(reinterpret_cast<const char*>(loans.data()), loans.size());
  return DigestOf(canon);
}

Digest PeriodDigest::Finish() {
  // Restarts the loans' hash, and count_ is zeroed below, while setting_ and loans_digest_ stay.
  loans_digest_ = loans_.Finish();
  const Digest whole = With(count_, loans_digest_);
  count_ = 0;
  return whole;
}

Digest ScenarioDigest(const scenario::Scenario& s, std::string_view skipped, unsigned threads,
                      Digest* loans_digest) {
  const std::size_t n = s.loans.size();
  std::vector<Digest> loans(n);
  // At least one thread, and no more than one for each 4096 loans begun: 10000 loans with 8
  // threads asked for gives min(8, 10000 / 4096 + 1) = 3.
  threads = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, n / 4096 + 1)));
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      // Adjoining ranges without gaps: 10000 loans on 3 threads split at 3333 and 6666. Each
      // worker writes just its own slots, so no lock is needed, and the digest does not depend on
      // the number of threads.
      for (std::size_t i = n * t / threads; i < n * (t + 1) / threads; ++i)
        loans[i] = LoanDigest(i, s.loans[i]);
    });
  }
  for (std::thread& w : workers) w.join();
  PeriodDigest period;
  period.Setting(s, skipped);
  period.Loans(loans);
  const Digest whole = period.Finish();
  // Read after Finish, which is what sets the loans' digest.
  if (loans_digest != nullptr) *loans_digest = period.loans();
  return whole;
}

// Appends one call to the four section strings, each entry led by the loan's position. A call
// without rows, trace, write-backs or facts adds nothing to that section.
void RunCanon::Call(std::uint64_t loan, std::span<const run::PostedRow> posted, std::string_view trace_text,
                    std::span<const run::WriteBack> written, const dorva_call_facts* call_facts,
                    const run::FinalInstallment* lowered) {
  const auto position = static_cast<std::int64_t>(loan);
  for (const run::PostedRow& row : posted) {
    PutWhole(rows, position);
    PutText(rows, row.concept_code());
    PutReal(rows, row.amount);
  }
  // A final newline starts no further line, but a blank line within counts: "a\n\nb\n" gives "a",
  // "" and "b".
  while (!trace_text.empty()) {
    const std::size_t end = trace_text.find('\n');
    PutWhole(trace, position);
    PutText(trace, trace_text.substr(0, end));
    trace_text.remove_prefix(end == std::string_view::npos ? trace_text.size() : end + 1);
  }
  // F_Ult_Int before Per_I, whatever order they come in.
  for (const bool per_i : {false, true}) {
    for (const run::WriteBack& w : written) {
      if ((w.field == "Per_I") != per_i) continue;
      PutWhole(write_backs, position);
      PutText(write_backs, w.field);
      PutText(write_backs, w.before);
      PutText(write_backs, w.after);
    }
  }
  if (call_facts != nullptr) {
    const dorva_call_facts& f = *call_facts;
    PutWhole(facts, position);
    for (const double v : {f.interest, f.installment, f.capital, f.insurance}) PutReal(facts, v);
    PutText(facts, FactDateText(f.fch_fnl_int));
    for (const unsigned char v : {f.due, f.interest_method, f.interest_generated, f.installment_bounded,
                                  f.capital_concept, f.insurance_outcome, f.write_backs})
      facts.push_back(static_cast<char>(v));
    // Whether the final-installment rule lowered the installment, and if
    // so the payroll's and the one used (a call without facts is one the
    // rule could not have lowered).
    facts.push_back(lowered != nullptr ? 1 : 0);
    if (lowered != nullptr) {
      PutReal(facts, lowered->given);
      PutReal(facts, lowered->used);
    }
  }
}

// The sections are hashed as they arrive, so a run may be added in batches of any size, provided
// the calls keep the same order.
void RunSeal::Add(const RunCanon& canon) {
  rows_.Add(canon.rows);
  trace_.Add(canon.trace);
  write_backs_.Add(canon.write_backs);
  facts_.Add(canon.facts);
}

void RunSeal::AddSection(std::size_t k, std::string_view bytes) {
  // In the order of RunSections as Finish fills it; `k` must be 0 to 3.
  Sha256* sections[] = {&rows_, &trace_, &write_backs_, &facts_};
  sections[k]->Add(bytes);
}

RunSections RunSeal::Finish() {
  return {rows_.Finish(), trace_.Finish(), write_backs_.Finish(), facts_.Finish()};
}

void ExplanationsDigest::Asked(std::string_view employee, std::string_view loan) {
  ++asked_count_;
  PutText(asked_, employee);
  PutText(asked_, loan);
}

void ExplanationsDigest::Call(std::uint64_t loan, std::string_view lines) {
  PutWhole(calls_, static_cast<std::int64_t>(loan));
  std::int64_t count = 0;
  for (const char c : lines) count += c == '\n';
  // Counts a last line without its newline, so that the count matches the texts put below: both
  // "a\nb" and "a\nb\n" give 2.
  if (!lines.empty() && lines.back() != '\n') ++count;
  PutWhole(calls_, count);
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    PutText(calls_, lines.substr(0, end));
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
}

Digest ExplanationsDigest::Finish() {
  std::string canon = "dorva explanations 1\n";
  // The count of loans asked for marks where the asked part ends and the calls begin.
  PutWhole(canon, asked_count_);
  canon += asked_;
  canon += calls_;
  asked_count_ = 0;
  asked_.clear();
  calls_.clear();
  return DigestOf(canon);
}

Digest SealOf(const SealedRunRecord& r, const Digest& period, const Digest& previous,
              const RunSections& sections, const Digest* explanations) {
  std::string canon = "dorva run 1\n";
  PutWhole(canon, r.id);
  for (const std::string* text :
       {&r.period, &r.started, &r.ended, &r.dorva_version, &r.library_version, &r.os_user, &r.db_role})
    PutText(canon, *text);
  PutWhole(canon, r.loans);
  PutWhole(canon, r.rows);
  PutWhole(canon, r.trace_lines);
  PutText(canon, r.totals);
  PutText(canon, r.note);
  PutText(canon, r.final_installment);
  for (const Digest* d : {&period, &previous})
    canon.append(reinterpret_cast<const char*>(d->data()), d->size());
  for (const Digest& d : sections) canon.append(reinterpret_cast<const char*>(d.data()), d.size());
  // Added just when present, so a run without explanations is sealed over the same bytes as if
  // they did not exist.
  if (explanations != nullptr) canon.append(reinterpret_cast<const char*>(explanations->data()), 32);
  return DigestOf(canon);
}

// Four digests in hex parted by single spaces, 259 characters, or five in 324 with the
// explanations; ParseSections reads it back.
std::string SectionsText(const RunSections& sections, const Digest* explanations) {
  std::string text;
  for (const Digest& d : sections) text += (text.empty() ? "" : " ") + DigestHex(d);
  if (explanations != nullptr) text += " " + DigestHex(*explanations);
  return text;
}

bool ParseSections(std::string_view text, RunSections& out, std::optional<Digest>& explanations) {
  explanations.reset();
  // Checking the exact length first keeps every index below within the text.
  if (text.size() != 4 * 64 + 3 && text.size() != 5 * 64 + 4) return false;
  for (std::size_t k = 0; k < 4; ++k) {
    // Digests start at 0, 65, 130 and 195, so the spaces stand at 64, 129 and 194.
    if (k > 0 && text[k * 65 - 1] != ' ') return false;
    if (!ParseDigestHex(text.substr(k * 65, 64), out[k])) return false;
  }
  if (text.size() == 4 * 64 + 3) return true;
  constexpr std::size_t kFifth = std::size_t{4} * 65;
  // emplace() makes the value before it is parsed, so a failure has to reset it; `explanations` is
  // thus empty whenever false is returned, though `out` may be partly filled.
  if (text[kFifth - 1] != ' ' || !ParseDigestHex(text.substr(kFifth, 64), explanations.emplace())) {
    explanations.reset();
    return false;
  }
  return true;
}

}  // namespace dorva::store
