// variable_registry.h: what the stand-in VARCPTGEN answers. Variables are
// keyed by name (ASCII case ignored) and concept code (cut to 4 characters,
// trailing spaces ignored); an unset variable answers an empty text. One
// registry for the process: filled before the calls, only read during them.
#ifndef DORVA_STANDIN_VARIABLE_REGISTRY_H_
#define DORVA_STANDIN_VARIABLE_REGISTRY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dorva::standin {

class VariableRegistry {
 public:
  // Sets a variable. Returns false (and changes nothing) when an entry that
  // the look-up cannot tell apart from it is already there.
  bool Add(std::string_view name, std::string_view concept_code, std::string_view value);
  // Sets or replaces a variable.
  void Set(std::string_view name, std::string_view concept_code, std::string_view value);
  // The value, or an empty text (whose data() is null).
  std::string_view Find(std::string_view name, std::string_view concept_code) const;
  // The same for the NUL-terminated arguments of VARCPTGEN, read once each.
  std::string_view Find(const char* name, const char* concept_code) const;
  void Clear();
  std::size_t size() const { return size_ + long_.size(); }
  // Changes with every Add, Set and Clear, and differs from that of every
  // other registry of the process (never 0): an answer found under one
  // generation stays the answer while it lasts.
  std::uint64_t generation() const { return generation_; }

  VariableRegistry();
  // Not copied nor moved: the answers kept under a generation point into
  // this registry's own texts.
  VariableRegistry(const VariableRegistry&) = delete;
  VariableRegistry& operator=(const VariableRegistry&) = delete;

  // The folded key (the name lower-cased, a NUL, the concept's first 4
  // characters without trailing spaces), NUL-padded to this many bytes,
  // when it fits and holds no other NUL: the key of every variable the
  // module reads. Any other key lives in a plain map.
  static constexpr std::size_t kShortKey = 32;
  using ShortKey = std::array<std::uint64_t, kShortKey / 8>;

 private:
  // Open addressing with linear probing over a power-of-two table, kept at
  // most half full.
  struct Slot {
    ShortKey key{};
    bool used = false;
    std::string value;
  };
  std::size_t Probe(const ShortKey& key) const;
  std::string_view FindShort(const ShortKey& key) const;
  // The value of `key`, made empty when absent; `added` tells which.
  std::string& InsertShort(const ShortKey& key, bool& added);
  void Grow();
  void Changed();

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  int shift_ = 64;  // 64 minus log2 of the table size
  std::unordered_map<std::string, std::string> long_;
  std::uint64_t generation_ = 0;
};

VariableRegistry& TheVariables();

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_VARIABLE_REGISTRY_H_
