#include "standin/trace_file.h"

#include <cstdint>
#include <cstring>

namespace dorva::standin {
namespace {

// Length of `s` without its trailing spaces, eight bytes at a time.
std::size_t LengthWithoutTrailingSpaces(const char* s, std::size_t n) {
  constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;
  while (n >= 8) {
    std::uint64_t word;
    std::memcpy(&word, s + n - 8, 8);
    if (word != kEightSpaces) break;
    n -= 8;
  }
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}

}  // namespace

void TraceFile::AddRecord() {
  if (sink_ == nullptr) return;
  sink_->WriteLine({record_.data(), LengthWithoutTrailingSpaces(record_.data(), record_.size())});
}

}  // namespace dorva::standin
