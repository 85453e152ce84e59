// concept_word.h: the first 4 bytes of a NUL-terminated concept code, read
// no further than its NUL, as one word (the bytes after a NUL are zero).
// Two codes of one word have the same first 4 characters. Pure; the
// stand-in's services use it to compare a concept without a loop of their own.
#ifndef DORVA_STANDIN_CONCEPT_WORD_H_
#define DORVA_STANDIN_CONCEPT_WORD_H_

#include <cstddef>
#include <cstdint>

#include "host/concept_code.h"

namespace dorva::standin {

inline std::uint32_t ConceptWord(const char* concept_code) {
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < host::ConceptCode::kMaxLength; ++i) {
    const auto ch = static_cast<unsigned char>(concept_code[i]);
    if (ch == 0) break;
    word |= static_cast<std::uint32_t>(ch) << (8 * i);
  }
  return word;
}

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_CONCEPT_WORD_H_
