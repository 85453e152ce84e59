#include "standin/variable_cache.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "standin/concept_word.h"

namespace dorva::standin {
namespace {

// A name longer than this is not kept; its look-ups all go to the registry.
constexpr std::size_t kNameRoom = VariableRegistry::kShortKey;
constexpr int kEntryBits = 6;

// One question and its answer. generation 0 marks an empty entry: the
// registry's generations start at 1.
struct Entry {
  const char* name = nullptr;
  std::uint64_t generation = 0;
  std::uint32_t concept_code = 0;  // its first 4 bytes up to a NUL, the rest zero
  const char* value = nullptr;
  std::size_t length = 0;
  char name_text[kNameRoom] = {};  // the name's bytes and its NUL
};

// Plain data, so that a thread's exit has nothing to destroy.
thread_local Entry entries[1 << kEntryBits];

std::size_t Index(const char* name, std::uint32_t concept_word) {
  const std::uint64_t h = (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name)) ^
                           (static_cast<std::uint64_t>(concept_word) << 29)) *
                          0x9E3779B97F4A7C15ULL;
  return static_cast<std::size_t>(h >> (64 - kEntryBits));
}

// Looks the question up in the registry and keeps the answer in `e`.
[[gnu::noinline]] const char* FindAndKeep(const VariableRegistry& registry, const char* name,
                                          const char* concept_code, std::uint32_t concept_word, Entry& e,
                                          std::size_t* length) {
  const std::string_view found = registry.Find(name, concept_code);
  const char* text = found.data() != nullptr ? found.data() : "";
  const std::size_t n = std::strlen(name);
  if (n < kNameRoom) {
    std::memcpy(e.name_text, name, n + 1);
    e.name = name;
    e.concept_code = concept_word;
    e.generation = registry.generation();
    e.value = text;
    e.length = found.size();
  }
  *length = found.size();
  return text;
}

}  // namespace

const char* FindCached(const VariableRegistry& registry, const char* name, const char* concept_code,
                       std::size_t* length) {
  const std::uint32_t concept_word = ConceptWord(concept_code);
  Entry& e = entries[Index(name, concept_word)];
  if (e.name == name && e.concept_code == concept_word && e.generation == registry.generation() &&
      std::strcmp(name, e.name_text) == 0) {
    *length = e.length;
    return e.value;
  }
  return FindAndKeep(registry, name, concept_code, concept_word, e, length);
}

}  // namespace dorva::standin
