#include "scenario/parallel_reading.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "scenario/loans_scan.h"
#include "scenario/scenario_parser.h"

namespace dorva::scenario {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
// A text of the sections other than loans longer than this before the
// loans is read the ordinary way.
constexpr std::size_t kLongestHead = std::size_t{16} << 20;
// The head is looked for in this much of the file first.
constexpr std::size_t kFirstLook = std::size_t{64} << 10;
// The bytes of NUL after a text in memory, for the SIMD scans.
constexpr std::size_t kPadding = 64;
// A scan reads the file this much at a time (more for a longer element),
// so that what it scans is still in the core's cache.
constexpr std::size_t kPiece = std::size_t{256} << 10;
// What a scan reads past the end of its range at first: the rest of its
// last element, and the start of the next.
constexpr std::size_t kPastRange = std::size_t{4} << 10;
// A guessed scan that meets an element longer than this stops, unsure: a
// guess inside a string can take a long run of text for one element, and
// the scan from the right place would then be done twice over.
constexpr std::size_t kLongestGuessed = std::size_t{1} << 20;
// Bytes before a range read with it, so that the guess sees the ','
// before an element that begins right at the range's start.
constexpr std::size_t kLookBack = 64;

// Runs `work` on `threads` threads at once, the calling one among them,
// and waits for all. `work` must not throw. When the system gives fewer
// threads, those it gives share the work all the same.
void OnThreads(unsigned threads, const std::function<void()>& work) {
  std::vector<std::thread> started;
  started.reserve(threads);
  try {
    for (unsigned t = 1; t < threads; ++t) started.emplace_back(work);
  } catch (const std::system_error&) {
  }
  work();
  for (std::thread& t : started) t.join();
}

// The file's bytes [base, end) in memory, NUL-padded.
struct Piece {
  std::vector<char> bytes;
  std::size_t base = 0;
  std::size_t end = 0;

  TextPiece text() const { return {bytes.data(), base, end}; }

  // Keeps the bytes from `from` on (base <= from <= end) and reads after
  // them, up to `want` bytes in all (at least twice what is kept, so that a
  // long element is read whole in a few steps) or to the end of the file.
  // False when the file cannot be read.
  bool ReadOn(const platform::InputFile& file, std::size_t from, std::size_t want) {
    const std::size_t keep = end - from;
    if (keep > 0 && from > base) std::memmove(bytes.data(), bytes.data() + (from - base), keep);
    base = from;
    const std::size_t room = std::max(want, 2 * keep);
    if (bytes.size() < room + kPadding) bytes.resize(room + kPadding);
    const std::size_t n = std::min(room - keep, file.size() - end);
    if (n > 0 && !file.ReadFully(end, bytes.data() + keep, n)) return false;
    end += n;
    std::memset(bytes.data() + (end - base), 0, kPadding);
    return true;
  }
};

// The scan of one range of the file: the elements that begin in [from, to).
struct RangeScan {
  enum class Stop {
    kNext,    // the next element begins at `at`, at or past `to`
    kEnd,     // the array ends: its ']' is at `at`
    kGiveUp,  // not plainly an array of objects, or the file cannot be read
    kUnsure,  // a guessed scan that stopped before its end (see kLongestGuessed)
  };
  std::size_t from = 0;
  std::size_t to = 0;
  std::size_t start = kNone;  // where the scan began
  std::vector<ElementSpan> spans;
  Stop stop = Stop::kUnsure;
  std::size_t at = 0;
};

// Scans `range` from `state` on, the file read into `piece` (which holds
// the bytes from state.at already, or none: piece.end == state.at).
// `guessed`: the start is a guess, so an element longer than
// kLongestGuessed ends the scan unsure.
void ScanFrom(const platform::InputFile& file, LoansScanState state, bool guessed, RangeScan& range,
              Piece& piece) {
  using Stop = RangeScan::Stop;
  range.start = state.at;
  range.spans.clear();
  range.stop = Stop::kUnsure;
  if (piece.end == state.at) piece.base = piece.end;
  for (;;) {
    switch (ScanLoanElements(piece.text(), range.to, state, range.spans)) {
      case ScanStop::kLimit:
        range.stop = Stop::kNext;
        range.at = state.at;
        return;
      case ScanStop::kEnd:
        range.stop = Stop::kEnd;
        range.at = state.at;
        return;
      case ScanStop::kOdd:
        range.stop = Stop::kGiveUp;
        return;
      case ScanStop::kMore:
        break;
    }
    if (piece.end == file.size()) {  // the array does not end
      range.stop = Stop::kGiveUp;
      return;
    }
    if (guessed && piece.end - state.at > kLongestGuessed) return;
    const std::size_t rest = range.to > piece.end ? range.to - piece.end : 0;
    if (!piece.ReadOn(file, state.at, std::min(kPiece, rest + kPastRange))) {
      range.stop = Stop::kGiveUp;
      return;
    }
  }
}

// Scans a range that begins in the middle of the array, from a guess at
// where its first element begins.
void ScanGuessed(const platform::InputFile& file, std::size_t array_begin, RangeScan& range, Piece& piece) {
  const std::size_t from = range.from > array_begin + kLookBack ? range.from - kLookBack : array_begin;
  piece.base = piece.end = from;
  range.start = kNone;
  range.stop = RangeScan::Stop::kUnsure;
  if (!piece.ReadOn(file, from, std::min(kPiece, range.to - from + kPastRange))) return;
  const std::size_t guess = GuessElementStart(piece.text(), range.from);
  if (guess == kNone || guess >= range.to) return;
  ScanFrom(file, {guess, LoansScanState::Next::kAfterComma}, true, range, piece);
}

// Takes the scans of the ranges in file order, each kept when it began
// where the scan before it ended, else done again from there. True with
// `end` the offset of the array's ']' when the array is plainly one of
// objects; the ranges past it are then left empty.
bool Check(const platform::InputFile& file, std::vector<RangeScan>& ranges, std::size_t& end) {
  using Stop = RangeScan::Stop;
  Piece piece;
  std::size_t r = 0;
  for (;;) {
    RangeScan& range = ranges[r];
    if (range.stop == Stop::kGiveUp) return false;
    if (range.stop == Stop::kEnd) break;
    const std::size_t next = range.at;  // kNext: the scan from the array's start is sure
    // Ranges in which no element begins (one element spans them).
    for (++r; r < ranges.size() && next >= ranges[r].to; ++r) ranges[r].spans = {};
    if (r == ranges.size()) return false;
    RangeScan& following = ranges[r];
    if (following.start != next || following.stop == Stop::kUnsure) {
      piece.base = piece.end = next;
      ScanFrom(file, {next, LoansScanState::Next::kAfterComma}, false, following, piece);
    }
  }
  end = ranges[r].at;
  for (++r; r < ranges.size(); ++r) ranges[r].spans = {};
  return true;
}

// The elements of the array in file order, range by range.
class Elements {
 public:
  explicit Elements(const std::vector<RangeScan>& ranges) : ranges_(ranges) {
    first_.reserve(ranges.size() + 1);
    std::size_t n = 0;
    for (const RangeScan& r : ranges) {
      first_.push_back(n);
      n += r.spans.size();
    }
    first_.push_back(n);
  }
  std::size_t size() const { return first_.back(); }

  // Where element `i` (< size()) is: its range and its index in it.
  struct Place {
    std::size_t range;
    std::size_t index;
  };
  Place Find(std::size_t i) const {
    const auto r =
        static_cast<std::size_t>(std::upper_bound(first_.begin(), first_.end(), i) - first_.begin()) - 1;
    return {r, i - first_[r]};
  }
  const ElementSpan& At(const Place& p) const { return ranges_[p.range].spans[p.index]; }
  // The place of the element after the one at `p` (which must not be the last).
  Place After(Place p) const {
    ++p.index;
    while (p.index == ranges_[p.range].spans.size()) {
      ++p.range;
      p.index = 0;
    }
    return p;
  }

 private:
  const std::vector<RangeScan>& ranges_;
  std::vector<std::size_t> first_;  // of each range, and the count of all at the end
};

// Reads and checks the loans of block `block` of the loan array, their text
// read from the file into `copy` (the reader decodes strings in place, and
// its SIMD scans look past an element's end): the block's pages are made
// by this thread as it fills them.
bool ReadBlock(const platform::InputFile& file, const Elements& elements, std::size_t block, LoanArray& loans,
               std::vector<char>& copy) {
  const std::size_t first = block * LoanArray::kBlockLoans;
  const std::size_t count = std::min(LoanArray::kBlockLoans, elements.size() - first);
  Elements::Place place = elements.Find(first);
  const std::size_t begin = elements.At(place).begin;
  const std::size_t end = elements.At(elements.Find(first + count - 1)).end;
  if (copy.size() < end - begin + kPadding) copy.resize(end - begin + kPadding);
  if (!file.ReadFully(begin, copy.data(), end - begin)) return false;
  std::memset(copy.data() + (end - begin), 0, kPadding);
  LoanElementReader reader(loans, first);
  for (std::size_t k = 0;; ++k) {
    const ElementSpan& e = elements.At(place);
    if (reader.Read(copy.data() + (e.begin - begin)) != e.end - e.begin) return false;
    if (k + 1 == count) return true;
    place = elements.After(place);
  }
}

// The offset just past the loans' '[', read into `head` with what comes
// before it; kNone when the file does not plainly show one near its start.
std::size_t FindHead(const platform::InputFile& file, std::string& head) {
  for (const std::size_t look : {kFirstLook, kLongestHead}) {
    const std::size_t n = std::min(look, file.size());
    head.resize(n);
    if (!file.ReadFully(0, head.data(), n)) return kNone;
    const std::size_t at = FindLoansArray(head);
    if (at != kNone || n == file.size()) return at;
  }
  return kNone;
}

bool Read(const platform::InputFile& file, unsigned jobs, std::size_t window, Scenario& out) {
  std::string others;
  const std::size_t array_begin = FindHead(file, others);
  if (array_begin == kNone) return false;
  others.resize(array_begin);  // the sections before the loans, up to their '['

  // The ranges, each scanned by one thread: the first from the array's
  // start, the others from a guess.
  const std::size_t span = file.size() - array_begin;
  if (window == 0)
    window = std::clamp(span / (std::size_t{4} * jobs), std::size_t{1} << 20, std::size_t{32} << 20);
  std::vector<RangeScan> ranges(std::max<std::size_t>((span + window - 1) / window, 1));
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    ranges[r].from = array_begin + r * window;
    ranges[r].to = r + 1 < ranges.size() ? ranges[r].from + window : file.size();
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  OnThreads(jobs, [&] {
    try {
      Piece piece;
      for (std::size_t r = next++; r < ranges.size(); r = next++) {
        if (r == 0) {
          piece.base = piece.end = array_begin;
          ScanFrom(file, {array_begin, LoansScanState::Next::kFirst}, false, ranges[0], piece);
        } else {
          ScanGuessed(file, array_begin, ranges[r], piece);
        }
      }
    } catch (...) {
      failed = true;
    }
  });
  std::size_t array_end = 0;
  if (failed || !Check(file, ranges, array_end)) return false;

  // The loans, a block of the loan array at a time.
  const Elements elements(ranges);
  out.loans.MakeBlank(elements.size());
  const std::size_t blocks = (elements.size() + LoanArray::kBlockLoans - 1) / LoanArray::kBlockLoans;
  next = 0;
  OnThreads(std::min<std::size_t>(jobs, std::max<std::size_t>(blocks, 1)), [&] {
    try {
      std::vector<char> copy;
      for (std::size_t b = next++; b < blocks && !failed; b = next++) {
        if (!ReadBlock(file, elements, b, out.loans, copy)) failed = true;
      }
    } catch (...) {
      failed = true;
    }
  });
  if (failed) return false;

  // The other sections as one text: the head, then the rest from the
  // loans' ']'.
  const std::size_t head_size = others.size();
  others.resize(head_size + (file.size() - array_end));
  if (!file.ReadFully(array_end, others.data() + head_size, file.size() - array_end)) return false;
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
  try {
    if (Read(input, std::max(jobs, 1u), window, out)) return true;
  } catch (const std::exception&) {
    // Memory for the loans in one piece could not be had, say: the
    // ordinary reading takes them a block at a time.
  }
  out = Scenario{};
  return false;
}

}  // namespace dorva::scenario
