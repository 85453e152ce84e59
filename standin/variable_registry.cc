#include "standin/variable_registry.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "host/variable_key.h"

namespace dorva::standin {
namespace {

constexpr std::size_t kConceptLength = host::ConceptCode::kMaxLength;
constexpr std::size_t kInitialSlots = 64;
constexpr int kInitialShift = 64 - 6;

// The short key of (name, code part), false when the key is not short:
// too long, or a NUL inside the name or the code would make two keys look
// alike once padded. One pass over each, byte by byte: the names are a
// dozen characters, fewer than a library call costs.
bool MakeShortKey(std::string_view name, std::string_view code, VariableRegistry::ShortKey& key) {
  constexpr std::size_t kRoom = VariableRegistry::kShortKey;
  if (name.size() + 1 + code.size() > kRoom) return false;
  unsigned char bytes[kRoom] = {};
  unsigned char any_nul = 1;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char ch = name[i];
    any_nul &= ch != '\0';
    bytes[i] = static_cast<unsigned char>(host::AsciiToLower(ch));
  }
  for (std::size_t i = 0; i < code.size(); ++i) {
    any_nul &= code[i] != '\0';
    bytes[name.size() + 1 + i] = static_cast<unsigned char>(code[i]);
  }
  std::memcpy(key.data(), bytes, kRoom);
  return any_nul != 0;
}

// Multiply and add over the four words; the table takes the top bits of
// the result, where every byte of the key has had its say.
std::uint64_t HashShort(const VariableRegistry::ShortKey& k) {
  constexpr std::uint64_t kA = 0x9E3779B97F4A7C15ULL;
  constexpr std::uint64_t kB = 0xC2B2AE3D27D4EB4FULL;
  std::uint64_t h = (k[0] ^ kB) * kA;
  h = (h ^ (h >> 29) ^ k[1]) * kB;
  h = (h ^ (h >> 29) ^ k[2]) * kA;
  h = (h ^ (h >> 29) ^ k[3]) * kB;
  return h ^ (h >> 31);
}

// The last generation handed to a registry of the process.
std::atomic<std::uint64_t> last_generation{0};

}  // namespace

VariableRegistry::VariableRegistry() { Changed(); }

void VariableRegistry::Changed() {
  generation_ = last_generation.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::size_t VariableRegistry::Probe(const ShortKey& key) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(HashShort(key) >> shift_);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (!slot.used) return i;
    const ShortKey& k = slot.key;
    if (((k[0] ^ key[0]) | (k[1] ^ key[1]) | (k[2] ^ key[2]) | (k[3] ^ key[3])) == 0) return i;
  }
}

std::string_view VariableRegistry::FindShort(const ShortKey& key) const {
  if (size_ == 0) return {};
  const std::size_t i = Probe(key);
  return slots_[i].used ? std::string_view{slots_[i].value} : std::string_view{};
}

void VariableRegistry::Grow() {
  std::vector<Slot> old = std::move(slots_);
  const std::size_t n = old.empty() ? kInitialSlots : old.size() * 2;
  shift_ = old.empty() ? kInitialShift : shift_ - 1;
  slots_.clear();
  slots_.resize(n);
  for (Slot& slot : old) {
    if (slot.used) slots_[Probe(slot.key)] = std::move(slot);
  }
}

std::string& VariableRegistry::InsertShort(const ShortKey& key, bool& added) {
  if (2 * (size_ + 1) > slots_.size()) Grow();
  const std::size_t i = Probe(key);
  added = !slots_[i].used;
  if (added) {
    slots_[i].key = key;
    slots_[i].used = true;
    slots_[i].value.clear();
    ++size_;
  }
  return slots_[i].value;
}

bool VariableRegistry::Add(std::string_view name, std::string_view concept_code, std::string_view value) {
  Changed();
  const std::string_view code = host::ConceptKey(concept_code);
  ShortKey key;
  if (!MakeShortKey(name, code, key))
    return long_.emplace(host::VariableKey(name, code), std::string(value)).second;
  bool added = false;
  std::string& v = InsertShort(key, added);
  if (added) v.assign(value);
  return added;
}

void VariableRegistry::Set(std::string_view name, std::string_view concept_code, std::string_view value) {
  Changed();
  const std::string_view code = host::ConceptKey(concept_code);
  ShortKey key;
  if (!MakeShortKey(name, code, key)) {
    long_.insert_or_assign(host::VariableKey(name, code), std::string(value));
    return;
  }
  bool added = false;
  InsertShort(key, added).assign(value);
}

std::string_view VariableRegistry::Find(std::string_view name, std::string_view concept_code) const {
  const std::string_view code = host::ConceptKey(concept_code);
  ShortKey key;
  if (MakeShortKey(name, code, key)) return FindShort(key);
  if (long_.empty()) return {};
  const auto it = long_.find(host::VariableKey(name, code));
  return it == long_.end() ? std::string_view{} : std::string_view{it->second};
}

std::string_view VariableRegistry::Find(const char* name, const char* concept_code) const {
  // The name is copied whole and folded a word at a time; the concept is
  // read no further than its first 4 characters.
  std::size_t c = 0;
  while (c < kConceptLength && concept_code[c] != '\0') ++c;
  const std::string_view code = host::ConceptKey({concept_code, c});
  const std::size_t n = std::strlen(name);
  if (n + 1 + code.size() > kShortKey) return Find(std::string_view(name, n), code);
  unsigned char bytes[kShortKey] = {};  // the name's NUL and the padding stay zero
  std::copy_n(reinterpret_cast<const unsigned char*>(name), n, bytes);
  ShortKey key;
  std::memcpy(key.data(), bytes, kShortKey);
  for (std::uint64_t& w : key) w = host::AsciiToLowerEight(w);
  std::memcpy(bytes, key.data(), kShortKey);
  for (std::size_t i = 0; i < code.size(); ++i) bytes[n + 1 + i] = static_cast<unsigned char>(code[i]);
  std::memcpy(key.data(), bytes, kShortKey);
  return FindShort(key);
}

void VariableRegistry::Clear() {
  Changed();
  slots_.clear();
  size_ = 0;
  shift_ = 64;
  long_.clear();
}

VariableRegistry& TheVariables() {
  static VariableRegistry registry;
  return registry;
}

}  // namespace dorva::standin
