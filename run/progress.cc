/*
 * Redraws one terminal line in place: Update returns at once until the time held in next_, and
 * Finish erases the line only if one was drawn.
 */
#include "run/progress.h"

#include <unistd.h>

#include <cstdio>

namespace dorva::run {
namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kInterval = std::chrono::milliseconds(250);

void WriteStderr(const char* text, int n) {
  if (n > 0 && ::write(STDERR_FILENO, text, static_cast<std::size_t>(n)) < 0) {
    // A report that cannot be shown is simply not shown.
  }
}

}  // namespace

Progress::Progress(std::size_t total, const char* unit, bool shown)
    : total_(total),
      unit_(unit),
      enabled_(shown && ::isatty(STDERR_FILENO) == 1),
      start_(Clock::now()),
      next_(start_ + kQuietStart) {}

void Progress::Update(std::size_t done) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (now < next_) return;
  next_ = now + kInterval;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  char line[160];
  // The trailing spaces cover up to three characters left over from a longer line before.
  const int n = std::snprintf(line, sizeof line, "\rdorva: %zu of %zu %s, %.0f %s/s   ", done, total_, unit_,
                              rate, unit_);
  // snprintf returns the uncut length, so 200 becomes 159, the characters that fit before the NUL;
  // a negative result passes through and WriteStderr drops it.
  WriteStderr(line, n < static_cast<int>(sizeof line) ? n : static_cast<int>(sizeof line) - 1);
  shown_ = true;
}

void Progress::Finish() {
  if (!shown_) return;
  static constexpr char kClear[] = "\r\033[K";
  WriteStderr(kClear, static_cast<int>(sizeof kClear - 1));
  // Lets the destructor's call do nothing after an explicit Finish.
  shown_ = false;
}

}  // namespace dorva::run
