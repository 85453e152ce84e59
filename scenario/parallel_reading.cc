#include "scenario/parallel_reading.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/read_ahead_file.h"
#include "scenario/loans_scan.h"
#include "scenario/scenario_parser.h"

namespace dorva::scenario {
namespace {

// A text of the sections other than loans longer than this before the
// loans is read the ordinary way.
constexpr std::size_t kLongestHead = std::size_t{16} << 20;
// The bytes of NUL after a block's copy, for the reader's SIMD scans.
constexpr std::size_t kPadding = 64;

// Elements read by one thread at a time: enough to make the set-up of a
// reader and a copy of their text worth it, few enough for the threads to
// share a window evenly.
constexpr std::size_t kUnitLoans = 1024;

// A run of elements that one thread reads.
struct Unit {
  std::size_t first_element;  // in the window's spans
  std::size_t count;
  std::size_t first_loan;  // index in the scenario
};

// Reads the window's units on `jobs` threads. False when an element is not
// a valid loan.
bool ReadUnits(const char* text, const std::vector<ElementSpan>& spans, const std::vector<Unit>& units,
               unsigned jobs, LoanArray& loans) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    std::string copy;
    for (;;) {
      const std::size_t u = next.fetch_add(1, std::memory_order_relaxed);
      if (u >= units.size() || failed.load(std::memory_order_relaxed)) return;
      const Unit& unit = units[u];
      // Each thread reads a copy of its elements: the reader decodes
      // strings in place, and its SIMD scans look past an element's end.
      const std::size_t begin = spans[unit.first_element].begin;
      const std::size_t end = spans[unit.first_element + unit.count - 1].end;
      copy.assign(text + begin, end - begin);
      copy.append(kPadding, '\0');
      LoanElementReader reader(loans, unit.first_loan);
      for (std::size_t k = 0; k < unit.count; ++k) {
        const ElementSpan& e = spans[unit.first_element + k];
        if (reader.Read(copy.data() + (e.begin - begin)) != e.end - e.begin) {
          failed.store(true, std::memory_order_relaxed);
          return;
        }
      }
    }
  };
  const unsigned threads = std::min<std::size_t>(jobs, units.size()) > 0
                               ? static_cast<unsigned>(std::min<std::size_t>(jobs, units.size()))
                               : 1;
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& h : helpers) h.join();
  return !failed.load();
}

// Splits the window's elements into units.
std::vector<Unit> MakeUnits(std::size_t elements, std::size_t first_loan) {
  std::vector<Unit> units;
  for (std::size_t k = 0; k < elements; k += kUnitLoans) {
    units.push_back({k, std::min(kUnitLoans, elements - k), first_loan + k});
  }
  return units;
}

bool Read(platform::InputFile& input, unsigned jobs, std::size_t window, Scenario& out) {
  platform::ReadAheadFile file;
  if (!file.Open(input)) return false;
  const char* text = file.data();
  const std::size_t head = FindLoansArray({text, std::min(file.loaded(), kLongestHead)});
  if (head == std::string_view::npos) return false;
  // The other sections as one text: the head up to the loans' '[', then,
  // once the loans are read, the rest from their ']'.
  std::string others(text, head);

  LoansScanState scan;
  scan.at = head;
  std::vector<ElementSpan> spans;
  std::size_t loans = 0;
  std::size_t want = 0;  // bytes to have read before the next scan
  for (;;) {
    file.ReadTo(std::max(scan.at + window, want));
    if (!file.error().empty()) return false;
    const std::size_t limit = std::min(file.loaded(), std::max(scan.at + window, want));
    spans.clear();
    const ScanStop stop = ScanLoanElements(text, limit, scan, spans);
    if (stop == ScanStop::kOdd) return false;
    if (!spans.empty()) {
      // The blocks of the window's loans are made here, before the threads
      // fill them: never two threads making one block.
      out.loans.Grow(loans + spans.size());
      for (std::size_t b = loans / LoanArray::kBlockLoans; b * LoanArray::kBlockLoans < loans + spans.size();
           ++b)
        out.loans.MakeBlock(b);
      if (!ReadUnits(text, spans, MakeUnits(spans.size(), loans), jobs, out.loans)) return false;
      loans += spans.size();
    }
    if (stop == ScanStop::kEnd) break;
    if (file.complete() && limit == file.loaded()) return false;  // the array does not end
    // An element longer than the window is read on until it is whole.
    want = spans.empty() ? limit + window : 0;
    file.ReleaseBefore(scan.at);
  }
  file.ReadTo(input.size());
  if (!file.error().empty() || !file.complete()) return false;
  others.append(text + scan.at, file.loaded() - scan.at);
  const std::size_t others_size = others.size();
  others.append(16, '\0');

  Scenario rest;
  ParseFault fault;
  if (!ParseScenarioText(others.data(), others_size, rest, fault) || !rest.loans.empty()) return false;
  out.cpr = rest.cpr;
  out.tnm = rest.tnm;
  out.concepts = std::move(rest.concepts);
  out.variables = std::move(rest.variables);
  return true;
}

}  // namespace

bool ReadInParallel(platform::InputFile& input, unsigned jobs, std::size_t window, Scenario& out) {
  out = Scenario{};
  if (window == 0) window = std::clamp(input.size() / 8, std::size_t{4} << 20, std::size_t{48} << 20);
  if (Read(input, jobs, window, out)) return true;
  out = Scenario{};
  return false;
}

}  // namespace dorva::scenario
