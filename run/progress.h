// progress.h: a one-line progress report on standard error during a long
// run or schedule (loans or periods done, of how many, and the rate), shown
// only when standard error is a terminal and the work has gone on for more
// than a second. Otherwise it prints nothing at all.
#ifndef DORVA_RUN_PROGRESS_H_
#define DORVA_RUN_PROGRESS_H_

#include <chrono>
#include <cstddef>

namespace dorva::run {

class Progress {
 public:
  // `unit` names what is counted ("loans", "periods"); a Progress made
  // with `shown` false prints nothing.
  explicit Progress(std::size_t total, const char* unit = "loans", bool shown = true);
  ~Progress() { Finish(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Cheap enough to call after every batch of loans.
  void Update(std::size_t done);
  // Clears the line, if one was shown.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  std::size_t total_;
  const char* unit_;
  bool enabled_;
  bool shown_ = false;
  Clock::time_point start_;
  Clock::time_point next_;
};

}  // namespace dorva::run

#endif  // DORVA_RUN_PROGRESS_H_
