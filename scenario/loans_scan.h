// loans_scan.h: a structural scan of a scenario text that finds where its
// `loans` array opens and where each element of it begins and ends,
// keeping track of strings and escapes, without reading any value. It lets
// the loans be read on several threads, each element by the ordinary
// reader, which checks everything the scan takes on trust. Called by the
// parallel reading on its own thread.
#ifndef DORVA_SCENARIO_LOANS_SCAN_H_
#define DORVA_SCENARIO_LOANS_SCAN_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace dorva::scenario {

// The offset just past the '[' that opens the value of the key "loans" of
// the top-level object (written without escapes), if `text` shows one
// plainly; else npos (the text is then read the ordinary way).
std::size_t FindLoansArray(std::string_view text);

struct ElementSpan {
  std::size_t begin;  // its '{'
  std::size_t end;    // just past its '}'
};

enum class ScanStop {
  kMore,  // the text ends first: scan again from `resume` with more of it
  kEnd,   // the array ends: its ']' is at `resume`
  kOdd,   // something other than objects separated by commas: read the ordinary way
};

// Where a scan of the array's inside stands between two calls.
struct LoansScanState {
  std::size_t at = 0;  // where the next scan starts
  enum class Next { kFirst, kAfterElement, kAfterComma } next = Next::kFirst;
};

// Scans text[state.at, to) of the array's inside, from just past its '['
// or where the previous scan stopped; appends each complete element and
// moves `state` on. `text` must stay readable 64 bytes past `to`. On kEnd,
// state.at is the offset of the closing ']'.
ScanStop ScanLoanElements(const char* text, std::size_t to, LoansScanState& state,
                          std::vector<ElementSpan>& out);

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_LOANS_SCAN_H_
