#include "cli/run_request.h"

#include <cstddef>
#include <vector>

#include "cli/command_line.h"
#include "platform/file_identity.h"
#include "run/run_target.h"

namespace dorva::cli {
namespace {

std::optional<std::string> CheckStoreRequest(const RunRequest& r) {
  const StoreRequest& s = r.settle;
  if (!run::IsStoreTarget(r.target)) {
    if (s.period || s.replace || s.next)
      return "--period, --replace and --next settle a period of a store, not a scenario file";
    return std::nullopt;
  }
  if (s.next && (s.period || s.replace))
    return "--next makes the period after the last settled one: it takes no --period or --replace";
  if (s.replace && !s.period) return "--replace needs the --period to settle again";
  if (s.period && !ParseDay(*s.period))
    return "--period " + *s.period + ": not a real date of the form YYYY-MM-DD";
  return std::nullopt;
}

// Two outputs, or an output and the scenario, that are the same file.
bool SameFile(const std::string& a, const std::string& b) {
  return a == b || platform::SameRegularFile(a, b);
}

std::optional<std::string> CheckTargets(const RunRequest& r) {
  struct Named {
    const char* option;
    const std::string* path;
  };
  std::vector<Named> outputs{{"--output", &r.output}};
  if (r.trace) outputs.push_back({"--trace", &*r.trace});
  if (r.loans_out) outputs.push_back({"--loans-out", &*r.loans_out});
  if (r.next_out) outputs.push_back({"--next-out", &*r.next_out});
  if (r.report) outputs.push_back({"--report", &*r.report});
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string& p = *outputs[i].path;
    if (p.empty()) return std::string(outputs[i].option) + " needs a file name";
    if (p != "-" && run::NamesStoreFile(r.target, p))
      return std::string(outputs[i].option) + " " + p + " would overwrite the store";
    if (p != "-" && SameFile(p, r.target))
      return std::string(outputs[i].option) + " " + p + " would overwrite the scenario";
    for (std::size_t j = 0; j < i; ++j) {
      const std::string& q = *outputs[j].path;
      if (p == "-" && q == "-") {
        return std::string(outputs[j].option) + " and " + outputs[i].option +
               " both write to standard output";
      }
      if (p != "-" && q != "-" && SameFile(p, q)) {
        if (platform::KindOf(p) != platform::FileKind::kOther)
          return std::string(outputs[j].option) + " and " + outputs[i].option + " name the same file";
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckRunRequest(const RunRequest& request) {
  if (auto problem = CheckStoreRequest(request)) return problem;
  if (request.every && !request.next_out) return "--every sets the period of --next-out, which is not given";
  if (!request.explain.empty() && !request.report)
    return "--explain lays out the loans' steps in the report: give --report";
  if (!request.explain.empty() && run::IsStoreTarget(request.target))
    return "--explain is for a run over a scenario file; a store keeps only what its data traces";
  return CheckTargets(request);
}

}  // namespace dorva::cli
