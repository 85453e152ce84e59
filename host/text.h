// text.h: the text rules of the records and switches: blank texts,
// trailing spaces ignored in comparisons, one-letter switches upper-cased.
// Pure functions, callable from any thread.
#ifndef DORVA_HOST_TEXT_H_
#define DORVA_HOST_TEXT_H_

#include <string_view>

namespace dorva::host {

inline std::string_view TrimTrailingSpaces(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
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
