// concept_code.h: ConceptCode, a payroll concept code of at most 4
// characters. Made from a longer text it keeps the first 4. A value type.
#ifndef DORVA_HOST_CONCEPT_CODE_H_
#define DORVA_HOST_CONCEPT_CODE_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/text.h"

namespace dorva::host {

class ConceptCode {
 public:
  static constexpr std::size_t kMaxLength = 4;

  constexpr ConceptCode() = default;
  explicit constexpr ConceptCode(std::string_view text) {
    length_ = text.size() < kMaxLength ? text.size() : kMaxLength;
    for (std::size_t i = 0; i < length_; ++i) chars_[i] = text[i];
  }
  // The code of a text field of at least 4 bytes at `field`: its
  // characters up to the first NUL, the first 4 kept; the same code as
  // ConceptCode(codec::LoadText(field, width)), read as one word.
  static ConceptCode OfField(const unsigned char* field) {
    ConceptCode c;
    std::uint32_t w = static_cast<std::uint32_t>(field[0]) | static_cast<std::uint32_t>(field[1]) << 8 |
                      static_cast<std::uint32_t>(field[2]) << 16 | static_cast<std::uint32_t>(field[3]) << 24;
    const std::uint32_t zero = (w - 0x01010101u) & ~w & 0x80808080u;
    c.length_ = zero == 0 ? kMaxLength : static_cast<std::size_t>(std::countr_zero(zero)) / 8;
    if (zero != 0) w &= (std::uint32_t{1} << (8 * c.length_)) - 1;
    for (std::size_t i = 0; i < kMaxLength; ++i) c.chars_[i] = static_cast<char>(w >> (8 * i));
    return c;
  }

  // NUL-terminated, for the services; the 5 bytes hold the code and NUL
  // bytes after it, as a 5-byte code field stores it.
  const char* c_str() const { return chars_.data(); }
  std::string_view view() const { return {chars_.data(), length_}; }

 private:
  std::array<char, kMaxLength + 1> chars_{};
  std::size_t length_ = 0;
};

// A concept code as the look-ups and the rows compare it: its first 4
// characters, trailing spaces removed.
constexpr std::string_view ConceptKey(std::string_view code) {
  return TrimTrailingSpaces(code.substr(0, ConceptCode::kMaxLength));
}

}  // namespace dorva::host

#endif  // DORVA_HOST_CONCEPT_CODE_H_
