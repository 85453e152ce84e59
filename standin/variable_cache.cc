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
// Sets of two entries: a question shares its set with few others.
constexpr int kSetBits = 6;
constexpr std::size_t kWays = 2;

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
static_assert(kWays == 2, "FindAndKeep keeps the set's last two answers");
thread_local Entry entries[(std::size_t{1} << kSetBits) * kWays];

// The first entry of the question's set.
std::size_t SetStart(const char* name, std::uint32_t concept_word) {
  const std::uint64_t h = (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name)) ^
                           (static_cast<std::uint64_t>(concept_word) << 29)) *
                          0x9E3779B97F4A7C15ULL;
  return static_cast<std::size_t>(h >> (64 - kSetBits)) * kWays;
}

bool Holds(const Entry& e, const VariableRegistry& registry, const char* name, std::uint32_t concept_word) {
  return e.name == name && e.concept_code == concept_word && e.generation == registry.generation() &&
         std::strcmp(name, e.name_text) == 0;
}

// Looks the question up in the registry and keeps the answer first in its
// set, the entry that was first now second.
[[gnu::noinline]] const char* FindAndKeep(const VariableRegistry& registry, const char* name,
                                          const char* concept_code, std::uint32_t concept_word, Entry* set,
                                          std::size_t* length) {
  const std::string_view found = registry.Find(name, concept_code);
  const char* text = found.data() != nullptr ? found.data() : "";
  const std::size_t n = std::strlen(name);
  if (n < kNameRoom) {
    set[1] = set[0];
    Entry& e = set[0];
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
  Entry* set = &entries[SetStart(name, concept_word)];
  for (std::size_t way = 0; way < kWays; ++way) {
    if (Holds(set[way], registry, name, concept_word)) {
      *length = set[way].length;
      return set[way].value;
    }
  }
  return FindAndKeep(registry, name, concept_code, concept_word, set, length);
}

}  // namespace dorva::standin
