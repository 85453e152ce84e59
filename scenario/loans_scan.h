// loans_scan.h: a structural scan of a scenario text that finds where its
// `loans` array opens and where each element of it begins and ends,
// keeping track of strings and escapes, without reading any value. It lets
// the loans be read on several threads, each element by the element
// reader (LoanElementReader), which checks everything the scan takes on
// trust. Called by the parallel reading, from any thread (each scan over
// a text of its own).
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
  kMore,   // the text ends first: scan again from `state.at` with more of it
  kEnd,    // the array ends: its ']' is at `state.at`
  kLimit,  // the next element begins at or past the limit: its '{' is at `state.at`
  kOdd,    // something other than objects separated by commas: read the ordinary way
};

// Where a scan of the array's inside stands between two calls.
struct LoansScanState {
  std::size_t at = 0;  // where the next scan starts
  enum class Next { kFirst, kAfterElement, kAfterComma } next = Next::kFirst;
};

// A piece of the file in memory: `data`[k] is the byte at offset
// `base` + k, up to offset `end`, and stays readable 64 bytes past it.
struct TextPiece {
  const char* data;
  std::size_t base;
  std::size_t end;
};

// Scans the array's inside from `state.at` (just past its '[', or where
// the previous scan stopped) to the end of `text`; appends each complete
// element that begins before `limit` and moves `state` on. Offsets are
// the file's.
//
// Each element is scanned 64 bytes at a time, with AVX2 where the
// processor has it (chosen once) and SSE2 everywhere else: `how` =
// kPortable takes the SSE2 way on any processor, for the tests that hold
// one to the other.
enum class BlockScan { kFastest, kPortable };
ScanStop ScanLoanElements(const TextPiece& text, std::size_t limit, LoansScanState& state,
                          std::vector<ElementSpan>& out, BlockScan how = BlockScan::kFastest);

// A guess at where an element of the array begins, for a scan that starts
// in the middle of the file without knowing whether it stands inside a
// string: the first '{' at or after `from` that follows a ',' and is
// followed by a key and its ':' (white space allowed between). npos when
// the text shows none. Only a guess: a string can hold the same bytes, so
// a scan from it is kept only once the scan before it has come to the same
// place.
std::size_t GuessElementStart(const TextPiece& text, std::size_t from);

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_LOANS_SCAN_H_
