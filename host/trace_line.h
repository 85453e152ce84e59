// trace_line.h: TraceLine, one line of the trace built from pieces joined
// left to right, held in a fixed 1500-character buffer (longer lines are
// cut). Built and appended by one step on the calling thread.
#ifndef DORVA_HOST_TRACE_LINE_H_
#define DORVA_HOST_TRACE_LINE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dorva/layout.h"

namespace dorva::host {

class TraceLine {
 public:
  static constexpr std::size_t kWidth = DORVA_RRU_SIZE;

  // The quoted characters exactly. A string literal is copied with its
  // length known where it is written, so the copy needs no library call.
  template <std::size_t N>
  TraceLine& Literal(const char (&s)[N]) {
    constexpr std::size_t n = N - 1;  // without the literal's NUL
    if (kWidth - length_ < n) return Append({s, n});
    std::memcpy(chars_.data() + length_, s, n);
    length_ += n;
    return *this;
  }
  TraceLine& Literal(std::string_view s) { return Append(s); }
  // A field's characters as they are.
  TraceLine& Text(std::string_view s) { return Append(s); }
  // A field's characters without trailing spaces.
  TraceLine& Clipped(std::string_view s);
  TraceLine& Real(double v);
  TraceLine& Whole(std::int64_t v);
  // dd.mm.yyyy, zero-filled; nothing for a day number of 0 or less.
  TraceLine& Date(std::int64_t day_number);
  // A real holding a day number: truncated toward zero first.
  TraceLine& Date(double day_number);

  std::string_view view() const { return {chars_.data(), length_}; }

 private:
  TraceLine& Append(std::string_view s);
  std::array<char, kWidth> chars_;
  std::size_t length_ = 0;
};

}  // namespace dorva::host

#endif  // DORVA_HOST_TRACE_LINE_H_
