// text.h: the text rules of the records and switches: blank texts,
// trailing spaces ignored in comparisons, one-letter switches upper-cased.
// Pure functions, callable from any thread.
#ifndef DORVA_HOST_TEXT_H_
#define DORVA_HOST_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace dorva::host {

// Eight spaces at a time first: the 32-character option text of the
// insurance step is mostly padding.
inline std::string_view TrimTrailingSpaces(std::string_view s) {
  constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;
  std::size_t n = s.size();
  while (n >= 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + n - 8, 8);
    if (word != kEightSpaces) break;
    n -= 8;
  }
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

// Empty, or only spaces.
inline bool IsBlank(std::string_view s) { return TrimTrailingSpaces(s).empty(); }

// Case-sensitive equality with trailing spaces ignored; leading spaces count.
inline bool EqualsIgnoringTrailingSpaces(std::string_view s, std::string_view code) {
  return TrimTrailingSpaces(s) == code;
}

// The test of a one-letter switch: `s` without trailing spaces, upper-cased
// (ASCII), equals the upper-case `code`.
inline bool SwitchIs(std::string_view s, std::string_view code) {
  s = TrimTrailingSpaces(s);
  if (s.size() != code.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper != code[i]) return false;
  }
  return true;
}

}  // namespace dorva::host

#endif  // DORVA_HOST_TEXT_H_
