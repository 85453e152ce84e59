// concept_code.h: ConceptCode, a payroll concept code of at most 4
// characters. Made from a longer text it keeps the first 4. A value type.
#ifndef DORVA_HOST_CONCEPT_CODE_H_
#define DORVA_HOST_CONCEPT_CODE_H_

#include <array>
#include <cstddef>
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
  // NUL-terminated, for the services.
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
