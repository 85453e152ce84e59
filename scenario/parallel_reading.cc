#include "scenario/parallel_reading.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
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

// Reads the elements of one unit from a copy of their text: the reader
// decodes strings in place, and its SIMD scans look past an element's end.
bool ReadUnit(const char* text, const std::vector<ElementSpan>& spans, const Unit& unit, LoanArray& loans,
              std::string& copy) {
  const std::size_t begin = spans[unit.first_element].begin;
  const std::size_t end = spans[unit.first_element + unit.count - 1].end;
  copy.assign(text + begin, end - begin);
  copy.append(kPadding, '\0');
  LoanElementReader reader(loans, unit.first_loan);
  for (std::size_t k = 0; k < unit.count; ++k) {
    const ElementSpan& e = spans[unit.first_element + k];
    if (reader.Read(copy.data() + (e.begin - begin)) != e.end - e.begin) return false;
  }
  return true;
}

// Threads that read the units of one window while the thread that owns
// them scans the next. A window is started, then waited for before the
// next is started; units are handed out under the pool's mutex (a unit is
// a thousand loans, so the hand-out costs nothing beside it).
class UnitPool {
 public:
  explicit UnitPool(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { Work(); });
  }
  ~UnitPool() {
    {
      const std::lock_guard lock(m_);
      quit_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  UnitPool(const UnitPool&) = delete;
  UnitPool& operator=(const UnitPool&) = delete;

  // Starts reading `units` (at least one); `text`, `spans` and `loans`
  // must stay as they are until Wait returns.
  void Start(const char* text, const std::vector<ElementSpan>& spans, std::vector<Unit> units,
             LoanArray& loans) {
    {
      const std::lock_guard lock(m_);
      text_ = text;
      spans_ = &spans;
      units_ = std::move(units);
      loans_ = &loans;
      next_ = 0;
      done_ = 0;
      failed_ = false;
      busy_ = true;
    }
    work_.notify_all();
  }

  // Waits for the window started last; false when an element is not a
  // valid loan.
  bool Wait() {
    std::unique_lock lock(m_);
    finished_.wait(lock, [this] { return !busy_; });
    return !failed_;
  }

 private:
  void Work() {
    std::string copy;
    std::unique_lock lock(m_);
    for (;;) {
      work_.wait(lock, [this] { return quit_ || (busy_ && next_ < units_.size()); });
      if (quit_) return;
      const Unit unit = units_[next_++];
      const bool skip = failed_;
      const char* text = text_;
      const std::vector<ElementSpan>& spans = *spans_;
      LoanArray& loans = *loans_;
      lock.unlock();
      const bool ok = skip || ReadUnit(text, spans, unit, loans, copy);
      lock.lock();
      if (!ok) failed_ = true;
      if (++done_ == units_.size()) {
        busy_ = false;
        finished_.notify_all();
      }
    }
  }

  std::mutex m_;
  std::condition_variable work_;
  std::condition_variable finished_;
  std::vector<std::thread> threads_;
  bool quit_ = false;
  bool busy_ = false;  // a window is being read
  const char* text_ = nullptr;
  const std::vector<ElementSpan>* spans_ = nullptr;
  std::vector<Unit> units_;
  LoanArray* loans_ = nullptr;
  std::size_t next_ = 0;  // the next unit to hand out
  std::size_t done_ = 0;  // units read (or skipped after a fault)
  bool failed_ = false;
};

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
  // Two windows' elements: the one the threads read, the one scanned next.
  std::vector<ElementSpan> spans[2];
  int scanned = 0;
  std::size_t loans = 0;
  std::size_t want = 0;  // bytes to have read before the next scan
  // N threads in all: this one reads and scans the file, N - 1 read the
  // loans.
  UnitPool pool(jobs - 1);
  bool reading = false;  // the pool reads a window
  const auto finish = [&] {
    const bool ok = !reading || pool.Wait();
    reading = false;
    return ok;
  };
  for (;;) {
    file.ReadTo(std::max(scan.at + window, want));
    if (!file.error().empty()) return finish() && false;
    const std::size_t limit = std::min(file.loaded(), std::max(scan.at + window, want));
    std::vector<ElementSpan>& found = spans[scanned];
    found.clear();
    const ScanStop stop = ScanLoanElements(text, limit, scan, found);
    if (stop == ScanStop::kOdd) return finish() && false;
    // The loan array grows, and pages are given back, only between two
    // windows of the threads.
    if (!finish()) return false;
    if (!found.empty()) {
      file.ReleaseBefore(found.front().begin);
      out.loans.Grow(loans + found.size());
      for (std::size_t b = loans / LoanArray::kBlockLoans; b * LoanArray::kBlockLoans < loans + found.size();
           ++b)
        out.loans.MakeBlock(b);
      pool.Start(text, found, MakeUnits(found.size(), loans), out.loans);
      reading = true;
      loans += found.size();
      scanned ^= 1;
    }
    if (stop == ScanStop::kEnd) break;
    if (file.complete() && limit == file.loaded()) return finish() && false;  // the array does not end
    // An element longer than the window is read on until it is whole.
    want = found.empty() ? limit + window : 0;
  }
  if (!finish()) return false;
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
