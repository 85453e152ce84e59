/*
 * Counts warnings per kind and either prints each line at once or holds the first few until Finish
 * writes them under their count.
 */
#include "run/warning_summary.h"

#include <utility>

namespace dorva::run {

WarningSummary::WarningSummary(std::FILE* out, bool all, std::vector<std::string> kinds)
    : out_(out), all_(all) {
  for (std::string& name : kinds) kinds_.push_back({std::move(name), 0, {}});
}

void WarningSummary::Add(std::size_t kind, const std::string& line) {
  // The index is not checked: `kind` must be below the number of names given to the constructor.
  Kind& k = kinds_[kind];
  ++k.count;
  if (all_) {
    std::fprintf(out_, "dorva: warning: %s\n", line.c_str());
  } else if (k.first.size() < kWarningsShown) {
    k.first.push_back(line);
  }
}

void WarningSummary::Finish() {
  for (Kind& k : kinds_) {
    if (k.count == 0) continue;
    std::fprintf(out_, "dorva: warning: %zu %s %s%s\n", k.count, k.count == 1 ? "loan" : "loans",
                 k.name.c_str(), k.first.empty() ? "" : ":");
    for (const std::string& line : k.first) std::fprintf(out_, "dorva: warning:   %s\n", line.c_str());
    // Count() and AddMade() raise the count without a line, so 8 loans with 5 lines held give "and
    // 3 more".
    if (!all_ && k.count > k.first.size()) {
      std::fprintf(out_, "dorva: warning:   and %zu more (--all-warnings lists them all)\n",
                   k.count - k.first.size());
    }
    // Only the lines go; count() still answers afterwards.
    k.first.clear();
  }
}

}  // namespace dorva::run
