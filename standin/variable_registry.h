// variable_registry.h: what the stand-in VARCPTGEN answers. Variables are
// keyed by name (ASCII case ignored) and concept_code code (cut to 4 characters,
// trailing spaces ignored); an unset variable answers an empty text. One
// registry for the process: filled before the calls, only read during them.
#ifndef DORVA_STANDIN_VARIABLE_REGISTRY_H_
#define DORVA_STANDIN_VARIABLE_REGISTRY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
  std::size_t size() const { return size_; }

 private:
  // Open addressing with linear probing over a power-of-two table, kept at
  // most half full; a slot with an empty key is free (a folded key always
  // holds the separator, so it is never empty).
  struct Slot {
    std::uint64_t hash = 0;
    std::string key;
    std::string value;
  };
  // The slot holding `key`, or the free slot where it would go.
  std::size_t Probe(std::string_view key, std::uint64_t hash) const;
  std::string_view FindFolded(std::string_view key) const;
  // The slot for `key`, made when absent; `added` tells which.
  Slot& Insert(std::string_view key, bool& added);
  void Grow();

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

VariableRegistry& TheVariables();

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_VARIABLE_REGISTRY_H_
