// warning_summary.h: the warnings of a run or a schedule on standard error,
// summed up: per kind of warning a count and the lines of its first few
// loans, so that a payroll of a million loans still fits on a screen; with
// `all`, every line as it comes, the counts at the end. Fed on one thread.
//
//   WarningSummary warnings(stderr, all);
//   warnings.Add(kNeverPaidOff, "E1004 PL-2026-0033: never paid off ...");
//   ...
//   warnings.Finish();  // "dorva: warning: 2 loans never paid off" and the first lines
#ifndef DORVA_RUN_WARNING_SUMMARY_H_
#define DORVA_RUN_WARNING_SUMMARY_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace dorva::run {

// The loans named per kind unless every one is asked for.
inline constexpr std::size_t kWarningsShown = 5;

class WarningSummary {
 public:
  // `kinds` names each kind as its count line says it, after the count of
  // loans ("never paid off", "deduct beyond their balance").
  WarningSummary(std::FILE* out, bool all, std::vector<std::string> kinds);
  // A loan's warning of kind `kind` (an index into `kinds`), one line
  // without its end.
  void Add(std::size_t kind, const std::string& line);
  // The same with the line made by `make_line()` only when it is shown:
  // most loans of a large payroll are only counted.
  template <typename MakeLine>
  void AddMade(std::size_t kind, const MakeLine& make_line) {
    if (all_ || kinds_[kind].first.size() < kWarningsShown) {
      Add(kind, make_line());
    } else {
      ++kinds_[kind].count;
    }
  }
  // `n` loans of kind `kind` counted, none of them shown: loans that come
  // after the first few of their kind (never with `all`).
  void Count(std::size_t kind, std::size_t n) { kinds_[kind].count += n; }
  // Writes what is left: per kind with loans its count, and the lines held.
  void Finish();
  std::size_t count(std::size_t kind) const { return kinds_[kind].count; }

 private:
  struct Kind {
    std::string name;
    std::size_t count = 0;
    std::vector<std::string> first;
  };
  std::FILE* out_;
  bool all_;
  std::vector<Kind> kinds_;
};

}  // namespace dorva::run

#endif  // DORVA_RUN_WARNING_SUMMARY_H_
