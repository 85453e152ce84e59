// seal.h: the digests that seal a store's record: a period's digest of its
// canonical content (period, concept file, variables, every loan in order)
// and a run's seal of its canonical content (its record, rows, trace lines,
// write-backs and facts), chained to its period's digest and to the seal of
// the run before it. docs/store.md gives the canonical forms byte by byte
// so that another program can check a seal. SHA-256 from libcrypto.
//
// Each builder is used from one thread at a time; a builder may be handed
// from one thread to another between calls (the store hashes on its reader
// and writer threads, not on the thread that runs the calls). The free
// functions are pure and callable from any thread.
//
//   PeriodDigest period;
//   period.Setting(s);                       // the scenario without loans
//   for (i...) period.Loan(LoanDigest(i, s.loans[i]));
//   Digest d = period.Finish();
#ifndef DORVA_STORE_SEAL_H_
#define DORVA_STORE_SEAL_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dorva/dorva.h"
#include "run/run_results.h"
#include "scenario/scenario.h"

namespace dorva::store {

using Digest = std::array<unsigned char, 32>;

// The digest as 64 lowercase hexadecimal digits, and back (false for any
// other text).
std::string DigestHex(const Digest& d);
bool ParseDigestHex(std::string_view hex, Digest& out);

// SHA-256, fed in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  void Add(const void* data, std::size_t size);
  void Add(std::string_view text) { Add(text.data(), text.size()); }
  // The digest of everything added; the hasher starts again empty.
  Digest Finish();

 private:
  struct Context;
  std::unique_ptr<Context> ctx_;
};

// Pieces of the canonical forms, appended to `out`: a whole as 8 bytes
// little-endian, a text as its length (4 bytes little-endian) then its
// bytes, a real as the 8 bytes little-endian of its IEEE 754 bits with
// every NaN as 0x7ff8000000000000 and -0 as +0 (what both stores read back
// the same).
void PutWhole(std::string& out, std::int64_t v);
void PutText(std::string& out, std::string_view text);
void PutReal(std::string& out, double v);

// The digest of the loan at `position` of a period: its canonical form is
// the position, then every column of the store's loan table in table
// order, each by its kind (a text and a date as a text, "" for no date; a
// whole as a whole; a real as a real).
Digest LoanDigest(std::uint64_t position, const scenario::LoanImage& loan);

// A period's digest: its setting, then the digests of its loans in order.
class PeriodDigest {
 public:
  // The period's days, payroll type, concepts and variables of `s` (its
  // loans are added one by one); `skipped` the first days of the gaps its
  // import recorded ("" for none).
  void Setting(const scenario::Scenario& s, std::string_view skipped);
  void Loan(const Digest& loan) { Loans({&loan, 1}); }
  // The digests of consecutive loans, at once.
  void Loans(std::span<const Digest> loans) {
    loans_.Add(loans.data(), loans.size() * sizeof(Digest));
    count_ += loans.size();
  }
  Digest Finish();
  // The period's digest with `count` loans of digest `loans` (kept apart),
  // from the setting given: checks the setting before the loans are read.
  Digest With(std::uint64_t count, const Digest& loans) const;
  // The digest of the loans alone (of Finish's last call), kept beside the
  // period's so that a mismatch can be named.
  const Digest& loans() const { return loans_digest_; }

 private:
  Digest loans_digest_{};
  std::string setting_;
  Sha256 loans_;
  std::uint64_t count_ = 0;
};

// The digest of a whole scenario held in memory, its loans hashed on up
// to `threads` threads; `loans`, if given, gets the loans' own digest.
Digest ScenarioDigest(const scenario::Scenario& s, std::string_view skipped, unsigned threads,
                      Digest* loans = nullptr);

// A run's record as its seal covers it: what does not change once the run
// is committed (its status and the run that replaced it do change, and
// are not sealed).
struct SealedRunRecord {
  std::int64_t id = 0;
  std::string period;  // the period's first day
  std::string started, ended, dorva_version, library_version, os_user, db_role;
  std::int64_t loans = 0, rows = 0, trace_lines = 0;
  std::string totals;             // ConceptTotals::Text of its rows
  std::string note;               // what the record says of itself (a migrated run's missing rows)
  std::string final_installment;  // LoggedRun::final_installment
};

// What a run left, in its canonical form: four sections, each appended
// call by call in scenario order (rows in posting order, then trace lines,
// write-backs, facts with the installments of the final-installment
// rule), made on the thread that hands the calls on and hashed on another
// (RunSeal::Add).
struct RunCanon {
  std::string rows, trace, write_backs, facts;
  void Clear() { rows.clear(), trace.clear(), write_backs.clear(), facts.clear(); }
  std::size_t size() const { return rows.size() + trace.size() + write_backs.size() + facts.size(); }
  // One call's part; `trace` holds its lines, each ended by a line feed.
  void Call(std::uint64_t loan, std::span<const run::PostedRow> posted, std::string_view trace_text,
            std::span<const run::WriteBack> written, const dorva_call_facts* call_facts,
            const run::FinalInstallment* lowered);
};

// The digests of a run's four sections (rows, trace, write-backs, facts),
// kept beside its seal so that a mismatch can be named.
using RunSections = std::array<Digest, 4>;
inline constexpr const char* kRunSectionNames[4] = {"rows", "trace", "write-backs", "facts"};

class RunSeal {
 public:
  void Add(const RunCanon& canon);
  // More bytes of section `k` (0 rows, 1 trace, 2 write-backs, 3 facts).
  void AddSection(std::size_t k, std::string_view bytes);
  // The digest of each section of what was added; the hasher starts again
  // empty.
  RunSections Finish();

 private:
  Sha256 rows_, trace_, write_backs_, facts_;
};

// The digest of a run's explanations on request: the loans asked to be
// explained, as given, then each explained call's trace lines, in the
// order of the loans. Used on one thread.
class ExplanationsDigest {
 public:
  void Asked(std::string_view employee, std::string_view loan);
  // One explained call's lines, each ended by a line feed (there may be
  // none); calls in the order of their loans.
  void Call(std::uint64_t loan, std::string_view lines);
  // The digest of everything added; the builder starts again empty.
  Digest Finish();

 private:
  std::int64_t asked_count_ = 0;
  std::string asked_, calls_;
};

// The seal of the run `record` of the period of digest `period`, after
// the run of seal `previous` (all zero bytes for the store's first run),
// with the digests of its sections and, for a run asked to explain loans,
// of its explanations (none: the seal of a run without, as before they
// were kept).
Digest SealOf(const SealedRunRecord& record, const Digest& period, const Digest& previous,
              const RunSections& sections, const Digest* explanations = nullptr);

// The sections as stored: four digests in hex, separated by spaces, and a
// fifth after them for a run's explanations.
inline constexpr const char* kExplanationsName = "explanations";
std::string SectionsText(const RunSections& sections, const Digest* explanations = nullptr);
// False for any other text; `explanations` says whether a fifth was there.
bool ParseSections(std::string_view text, RunSections& out, std::optional<Digest>& explanations);

}  // namespace dorva::store

#endif  // DORVA_STORE_SEAL_H_
