// text.h: the text rules of records, switches and keys, one home for the
// whole tree (module, stand-in, scenario and run): trailing spaces removed,
// blank texts, comparisons that ignore trailing spaces, one-letter switches,
// ASCII case folding. Pure functions, callable from any thread.
//
//   host::TrimTrailingSpaces("K001  ")               // "K001"
//   host::IsBlank("   ")                              // true
//   host::EqualsIgnoringTrailingSpaces("J ", "J")     // true; "j" is not "J"
//   host::SwitchIs("s  ", "S")                        // true; " S" is not
#ifndef DORVA_HOST_TEXT_H_
#define DORVA_HOST_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dorva::host {

// `s` without its trailing spaces (U+0020 only); leading spaces stay.
constexpr std::string_view TrimTrailingSpaces(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The same result as TrimTrailingSpaces, for long texts that are mostly
// padding (a 1500-byte trace record): whole blocks of spaces at a time.
std::string_view TrimTrailingSpacesFast(std::string_view s);

// The passes TrimTrailingSpacesFast chooses between, each the length of
// s[0, n) without its trailing spaces; named here so that a test can hold
// every one that the build and the processor have to the plain rule.
namespace trim_passes {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
bool HasAvx2();
std::size_t LengthAvx2(const char* s, std::size_t n);  // only where HasAvx2()
#endif
#if defined(__SSE2__)
std::size_t LengthSse2(const char* s, std::size_t n);
#else
std::size_t LengthWords(const char* s, std::size_t n);
#endif
}  // namespace trim_passes

// `s` without its leading spaces.
constexpr std::string_view TrimLeadingSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// Empty, or only spaces.
constexpr bool IsBlank(std::string_view s) { return TrimTrailingSpaces(s).empty(); }

// Case-sensitive equality with trailing spaces ignored; leading spaces count.
constexpr bool EqualsIgnoringTrailingSpaces(std::string_view s, std::string_view code) {
  return TrimTrailingSpaces(s) == code;
}

// 'A'..'Z' to 'a'..'z'; every other byte, those above 0x7f included, stays.
constexpr char AsciiToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// AsciiToLower on each of the eight bytes of a word at once.
constexpr std::uint64_t AsciiToLowerEight(std::uint64_t w) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  const std::uint64_t seven = w & kLow7;
  const std::uint64_t from_a = seven + kOnes * (0x80 - 'A');      // high bit set when >= 'A'
  const std::uint64_t past_z = seven + kOnes * (0x80 - 'Z' - 1);  // high bit set when > 'Z'
  const std::uint64_t upper = (from_a & ~past_z) & ~w & kHigh;
  return w | (upper >> 2);
}

// The test of a one-letter switch: `s` without trailing spaces, upper-cased
// (ASCII), equals the upper-case `code`.
constexpr bool SwitchIs(std::string_view s, std::string_view code) {
  s = TrimTrailingSpaces(s);
  if (s.size() != code.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (AsciiToUpper(s[i]) != code[i]) return false;
  }
  return true;
}

}  // namespace dorva::host

#endif  // DORVA_HOST_TEXT_H_
