#include "standin/variable_registry.h"

#include <array>
#include <cstring>

namespace dorva::standin {
namespace {

constexpr std::size_t kConceptLength = 4;
constexpr char kSeparator = '\0';
constexpr std::size_t kInitialSlots = 64;

// Room for the folded key of every name the module asks for; a longer
// one spills to the heap.
constexpr std::size_t kKeyRoom = 96;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Lower() on each of eight bytes at once: a byte from 'A' to 'Z' gets its
// 0x20 bit set; every other byte, those of 0x80 and above included, stays.
std::uint64_t LowerEight(std::uint64_t w) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  const std::uint64_t seven = w & kLow7;
  const std::uint64_t from_a = seven + kOnes * (0x80 - 'A');      // high bit set when >= 'A'
  const std::uint64_t past_z = seven + kOnes * (0x80 - 'Z' - 1);  // high bit set when > 'Z'
  const std::uint64_t upper = (from_a & ~past_z) & ~w & kHigh;
  return w | (upper >> 2);
}

// Eight bytes at a time, multiply and fold: the keys are a few dozen bytes
// and looked up several times per call, so this stays inline and short.
std::uint64_t HashKey(std::string_view key) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
  std::uint64_t h = key.size() * kMul;
  std::size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, key.data() + i, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  }
  // The last bytes: for a key of 8 bytes or more, the word that ends it
  // (overlapping the one before), so that no short copy is read back.
  std::uint64_t tail = 0;
  if (key.size() >= 8) {
    std::memcpy(&tail, key.data() + key.size() - 8, 8);
  } else {
    for (std::size_t j = key.size(); j > 0; --j) tail = tail << 8 | static_cast<unsigned char>(key[j - 1]);
  }
  h = (h ^ tail) * kMul;
  // A multiply carries low bits up only, so the high bits are folded back
  // down before the table takes the low ones.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  return h ^ (h >> 33);
}

// The concept's first 4 characters without trailing spaces.
std::string_view ConceptPart(std::string_view concept_code) {
  concept_code = concept_code.substr(0, kConceptLength);
  while (!concept_code.empty() && concept_code.back() == ' ') concept_code.remove_suffix(1);
  return concept_code;
}

// Folds name and concept_code into the one key under which they are stored:
// the name lower-cased, a NUL, the concept_code's first 4 characters without
// trailing spaces. Writes into `out` when it fits, else into `spill`.
std::string_view MakeKey(std::string_view name, std::string_view concept_code,
                         std::array<char, kKeyRoom>& out, std::string& spill) {
  concept_code = ConceptPart(concept_code);
  const std::size_t n = name.size() + 1 + concept_code.size();
  char* p = out.data();
  if (n > out.size()) {
    spill.resize(n);
    p = spill.data();
  }
  for (std::size_t i = 0; i < name.size(); ++i) p[i] = Lower(name[i]);
  p[name.size()] = kSeparator;
  concept_code.copy(p + name.size() + 1, concept_code.size());
  return {p, n};
}

}  // namespace

std::size_t VariableRegistry::Probe(std::string_view key, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.key.empty() || (s.hash == hash && s.key == key)) return i;
  }
}

std::string_view VariableRegistry::FindFolded(std::string_view key) const {
  if (size_ == 0) return {};
  const Slot& s = slots_[Probe(key, HashKey(key))];
  return s.key.empty() ? std::string_view{} : std::string_view{s.value};
}

void VariableRegistry::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.clear();
  slots_.resize(old.empty() ? kInitialSlots : old.size() * 2);
  for (Slot& s : old) {
    if (s.key.empty()) continue;
    slots_[Probe(s.key, s.hash)] = std::move(s);
  }
}

VariableRegistry::Slot& VariableRegistry::Insert(std::string_view key, bool& added) {
  if (2 * (size_ + 1) > slots_.size()) Grow();
  const std::uint64_t hash = HashKey(key);
  Slot& s = slots_[Probe(key, hash)];
  added = s.key.empty();
  if (added) {
    s.hash = hash;
    s.key.assign(key);
    ++size_;
  }
  return s;
}

bool VariableRegistry::Add(std::string_view name, std::string_view concept_code, std::string_view value) {
  std::array<char, kKeyRoom> buf;
  std::string spill;
  bool added = false;
  Slot& s = Insert(MakeKey(name, concept_code, buf, spill), added);
  if (added) s.value.assign(value);
  return added;
}

void VariableRegistry::Set(std::string_view name, std::string_view concept_code, std::string_view value) {
  std::array<char, kKeyRoom> buf;
  std::string spill;
  bool added = false;
  Insert(MakeKey(name, concept_code, buf, spill), added).value.assign(value);
}

std::string_view VariableRegistry::Find(std::string_view name, std::string_view concept_code) const {
  std::array<char, kKeyRoom> buf;
  std::string spill;
  return FindFolded(MakeKey(name, concept_code, buf, spill));
}

std::string_view VariableRegistry::Find(const char* name, const char* concept_code) const {
  // The name is folded eight characters at a time in the key buffer; the
  // concept is read no further than its first 4 characters.
  const std::size_t n = std::strlen(name);
  std::size_t c = 0;
  while (c < kConceptLength && concept_code[c] != '\0') ++c;
  const std::string_view code = ConceptPart({concept_code, c});
  const std::size_t words = (n + 7) / 8;
  if (words * 8 + 1 + code.size() > kKeyRoom) return Find(std::string_view(name, n), code);
  std::array<char, kKeyRoom> buf;
  if (words > 0) std::memset(buf.data() + 8 * (words - 1), 0, 8);
  std::memcpy(buf.data(), name, n);
  for (std::size_t i = 0; i < words; ++i) {
    std::uint64_t w;
    std::memcpy(&w, buf.data() + 8 * i, 8);
    w = LowerEight(w);
    std::memcpy(buf.data() + 8 * i, &w, 8);
  }
  buf[n] = kSeparator;
  code.copy(buf.data() + n + 1, code.size());
  return FindFolded({buf.data(), n + 1 + code.size()});
}

void VariableRegistry::Clear() {
  slots_.clear();
  size_ = 0;
}

VariableRegistry& TheVariables() {
  static VariableRegistry registry;
  return registry;
}

}  // namespace dorva::standin
