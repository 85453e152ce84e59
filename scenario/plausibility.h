// plausibility.h: the plausibility findings over a scenario: data that the
// format accepts and the module settles, but that a payroll department
// would not mean (a loan given twice, an installment of 0 where one falls
// due, a rate of 2400 % a year, a period that ends before it starts). None
// is an error: a run settles them all the same; `dorva check` lists them,
// and `run` and `import` count them. The period's own findings are made
// when the check is made; each loan's as the run settles it, from any
// thread, several at once; the rest once every loan has been checked.
//
//   scenario::PlausibilityCheck check(s, s.loans.size(), PlausibilityCheck::Keep::kAll);
//   check.CheckLoan(i, s.loans[i], {.due = facts.due != 0, .deducts = rows > 0});  // per loan
//   const scenario::Findings findings = check.Finish();
#ifndef DORVA_SCENARIO_PLAUSIBILITY_H_
#define DORVA_SCENARIO_PLAUSIBILITY_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zeroed_memory.h"
#include "scenario/scenario.h"

namespace dorva::scenario {

// The rate MSP:I (percent a year) beyond which a loan is a finding: a rate
// below 0 or above this.
inline constexpr double kHighestPlausibleRate = 100;
// A period whose days (both ends included) differ from the payroll type's
// tnm:dias_p by more than this is a finding: a month of 28 to 31 days for
// 30, a half-month of 13 to 16 for 15, a week for 7.
inline constexpr std::int64_t kPeriodDaysSlack = 3;

enum class FindingKind : std::uint8_t {
  kPeriodEndsBeforeStart,  // period.F_Fin before period.F_Ini
  kPeriodLength,           // the period's days far from tnm:dias_p
  kEmptyLoan,              // a loan that gives no field ({})
  kRepeatedLoan,           // the same employee and loan number as an earlier loan
  kNoInstallment,          // MSP:Cuota 0 or missing where an installment falls due
  kNegativeInstallment,    // MSP:Cuota below 0
  kImplausibleRate,        // MSP:I below 0 or above kHighestPlausibleRate
  kUnknownConcept,         // CMP:Cpto_K, Cpto_I or Cpto_S not in the concept file
  kLoanAfterPeriod,        // MSP:F_Prestamo after the period's end
  kDeductsWithoutBalance,  // a balance of 0 or less, and the call still posts rows
};
inline constexpr std::size_t kFindingKinds = 10;

// The kind's name in the summary and the JSON of `dorva check`
// ("repeated-loan").
std::string_view FindingName(FindingKind kind);

// No loan: a finding of the period or the payroll type.
inline constexpr std::size_t kNoLoan = SIZE_MAX;

struct Finding {
  FindingKind kind{};
  std::size_t loan = kNoLoan;  // the loan's index in scenario order
  // The field, as a scenario names it: "MSP.Cuota", "CMP.Cpto_K",
  // "balance", "period.F_Fin"; empty for the loan as a whole.
  std::string_view field;
  std::string employee, loan_number;  // of the loan, trailing spaces removed
  std::string what;                   // what is implausible, in words
  // Where the scenario file gives the field (or, when it leaves it out,
  // the object that would hold it), both from 1; 0 when not known (a
  // store's loans). Set by PlaceFindings (finding_places.h).
  std::size_t line = 0, column = 0;
};

// A finding's place, as messages name it: "loans[3].MSP.Cuota",
// "period.F_Fin".
std::string FindingPath(const Finding& f);
// One line, as the reader's messages are: "SOURCE:LINE:COLUMN:
// loans[3].MSP.Cuota: WHAT (employee E1003, loan L-7)" (without
// LINE:COLUMN when not known, without the employee and loan for a finding
// of the period).
std::string FindingMessage(std::string_view source, const Finding& f);

struct Findings {
  std::vector<Finding> list;  // in scenario order, the period's first (with Keep::kAll)
  std::array<std::size_t, kFindingKinds> counts{};
  std::size_t total() const;
  // "3 plausibility findings (2 no-installment, 1 repeated-loan): see dorva
  // check"; empty with none.
  std::string Summary() const;
};

// What the module decided for a loan, as its call's facts and rows tell.
struct CallDecision {
  bool due = true;       // an installment fell due
  bool deducts = false;  // the call posted a row
};

// Its own cache lines: the threads that check loans read its rules all the
// time, and must not share a line with what other threads write.
class alignas(128) PlausibilityCheck {
 public:
  enum class Keep {
    kAll,     // every finding, with its words (for dorva check)
    kCounts,  // the count of each kind only (for a run's summary)
  };
  // For `loans` loans of `setting`'s period, payroll type and concept
  // file (its own loans are not looked at). Finish finds the repeated
  // pairs on up to `threads` threads, one for each `loans_per_thread`
  // loans: it runs while the outputs are finished, and a run waits for it
  // before it ends.
  PlausibilityCheck(const Scenario& setting, std::size_t loans, Keep keep, unsigned threads = 1,
                    std::size_t loans_per_thread = std::size_t{1} << 16);
  ~PlausibilityCheck();
  PlausibilityCheck(const PlausibilityCheck&) = delete;
  PlausibilityCheck& operator=(const PlausibilityCheck&) = delete;

  // The findings of loan `index` (< loans), settled as `decision` says.
  // Each index once; from any thread, several at once.
  void CheckLoan(std::size_t index, const LoanImage& loan, const CallDecision& decision);

  // Once every loan has been checked (no CheckLoan running). `loans`, when
  // the checked loans are still at hand, gives the employee and loan of
  // each repeated pair (and, with Keep::kAll, makes sure that two pairs of
  // one hash are the same texts); without them a repeat goes by its hash
  // alone, of 64 bits.
  Findings Finish(const LoanArray* loans = nullptr);

 private:
  void Add(Finding f);
  bool InConceptFile(std::uint32_t word) const;
  // InConceptFile for a word other than 0, in the table below.
  bool KnownConcept(std::uint32_t word) const;
  void Count(std::size_t index, FindingKind kind) {
    counts_[(index / kShardLoans) % kShards].kinds[static_cast<std::size_t>(kind)].fetch_add(
        1, std::memory_order_relaxed);
  }
  void NotePair(std::size_t index, const LoanImage& loan);

  Keep keep_;
  std::int32_t period_end_ = 0;  // DayNumber of period.F_Fin, 0 when none
  std::string period_end_text_;
  // The concept file's codes as ConceptWord packs them, sorted, in lines of
  // their own (the last one filled with 0).
  struct alignas(64) CodeLine {
    std::array<std::uint32_t, 16> codes;
  };
  std::vector<CodeLine> concept_lines_;
  const std::uint32_t* concepts_ = nullptr;
  std::size_t concept_count_ = 0;
  // The same codes but 0 in an open table, at most half full (0: a free
  // slot), each at its hash or after it: a loan's code found in a probe
  // or two whatever the file's size.
  std::vector<std::uint32_t> concept_table_;
  unsigned concept_shift_ = 28;

  // The counts, in shards of their own cache lines: the loans of one
  // batch, settled on one thread, count in one shard, so that threads
  // rarely count in the same line.
  static constexpr std::size_t kShards = 64;
  static constexpr std::size_t kShardLoans = 1024;
  struct alignas(128) Counts {
    std::array<std::atomic<std::size_t>, kFindingKinds> kinds{};
  };
  std::array<Counts, kShards> counts_{};
  std::mutex mutex_;            // guards found_
  std::vector<Finding> found_;  // with Keep::kAll
  // Each loan's (employee, loan) pair as a 64-bit hash of the two texts,
  // by its index (0: a loan that gives no field, in no pair).
  std::size_t loans_ = 0;
  unsigned threads_ = 1;
  std::size_t loans_per_thread_;
  platform::ZeroedMemory pair_memory_;
  std::uint64_t* pairs_ = nullptr;
  struct Repeat {
    std::size_t index;  // a loan whose pair an earlier loan has
    std::size_t first;  // the first loan of that pair
  };
  std::vector<Repeat> Repeats() const;
};

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_PLAUSIBILITY_H_
