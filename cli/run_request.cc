/*
 * Decides whether a request can be run, before anything is opened or written. Each check returns
 * the text of the first problem it finds, or nothing, and leaves the request unchanged. The
 * options are checked against each other first, then the output paths against the target and among
 * themselves. Paths are compared by the file they lead to, not only by spelling, so that one
 * output cannot replace the input or another output.
 */
#include "cli/run_request.h"

#include <cstddef>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cli/command_line.h"
#include "platform/file_identity.h"
#include "platform/input_file.h"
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
  // Comes before the --replace rule, so --next with --replace is told about --next and not asked
  // for a --period.
  if (s.next && (s.period || s.replace))
    return "--next makes the period after the last settled one: it takes no --period or --replace";
  if (s.replace && !s.period) return "--replace needs the --period to settle again";
  if (s.period && !ParseDay(*s.period))
    return "--period " + *s.period + ": not a real date of the form YYYY-MM-DD";
  return std::nullopt;
}

// The name of the file `path` leads to, made or still to be made: its
// directories' links followed, "." and ".." and doubled separators gone;
// on Windows, where names differ in case only, ASCII letters folded.
std::optional<std::filesystem::path> FileName(const std::string& path) {
#ifdef _WIN32
  // A device or a share (\\.\pipe\..., \\server\...) is never looked at.
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return std::nullopt;
#endif
  std::error_code ec;
  // The text is taken as UTF-8. It is made absolute first because weakly_canonical can leave a
  // relative path relative when nothing of it exists yet, and two spellings would then differ.
  const std::filesystem::path given =
      std::filesystem::absolute(std::filesystem::path(std::u8string(path.begin(), path.end())), ec);
  if (ec) return std::nullopt;
  std::filesystem::path name = std::filesystem::weakly_canonical(given, ec);
  if (ec) return std::nullopt;
#ifdef _WIN32
  // "C:\Out.CSV" and "c:\out.csv" become equal; letters beyond ASCII keep their case.
  std::wstring folded = name.wstring();
  for (wchar_t& c : folded) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  name = folded;
#endif
  return name;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  // Standard input is no file that an output could overwrite.
  if (platform::NamesStandardInput(a) || platform::NamesStandardInput(b)) return false;
  // Settles equal spellings and files that already exist. The names below catch outputs still to
  // be made, such as "out.csv" and "./out.csv". A path whose name cannot be worked out counts as
  // different.
  if (a == b || platform::SameRegularFile(a, b)) return true;
  const auto name_a = FileName(a);
  const auto name_b = FileName(b);
  return name_a && name_b && *name_a == *name_b;
}

namespace {

std::optional<std::string> CheckTargets(const RunRequest& r) {
  struct Named {
    const char* option;
    const std::string* path;
  };
  // Holds pointers into the request, which outlives the call. --output has no optional around it,
  // so it is always checked.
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
    // Looks only at earlier outputs, so each pair is compared once and the message names them in
    // list order.
    for (std::size_t j = 0; j < i; ++j) {
      const std::string& q = *outputs[j].path;
      if (p == "-" && q == "-") {
        return std::string(outputs[j].option) + " and " + outputs[i].option +
               " both write to standard output";
      }
      if (p != "-" && q != "-" && SameFile(p, q)) {
        // Two outputs may share a path of kind kOther; for the other kinds the second would
        // overwrite the first.
        if (platform::KindOf(p) != platform::FileKind::kOther)
          return std::string(outputs[j].option) + " and " + outputs[i].option + " name the same file";
      }
    }
  }
  return std::nullopt;
}

}  // namespace

// CheckTargets goes last, as it is the one that looks at the file system; a contradiction between
// options is reported before any path is examined.
std::optional<std::string> CheckRunRequest(const RunRequest& request) {
  if (auto problem = CheckStoreRequest(request)) return problem;
  if (request.every && !request.next_out) return "--every sets the period of --next-out, which is not given";
  if (!request.explain.empty() && !request.report)
    return "--explain lays out the loans' steps in the report: give --report";
  return CheckTargets(request);
}

}  // namespace dorva::cli
