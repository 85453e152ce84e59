// variable_registry.h: what the stand-in VARCPTGEN answers. Variables are
// keyed by name (ASCII case ignored) and concept_code code (cut to 4 characters,
// trailing spaces ignored); an unset variable answers an empty text. One
// registry for the process: filled before the calls, only read during them.
#ifndef DORVA_STANDIN_VARIABLE_REGISTRY_H_
#define DORVA_STANDIN_VARIABLE_REGISTRY_H_

#include <string>
#include <string_view>
#include <unordered_map>

namespace dorva::standin {

class VariableRegistry {
 public:
  // Sets a variable. Returns false (and changes nothing) when an entry that
  // the look-up cannot tell apart from it is already there.
  bool Add(std::string_view name, std::string_view concept_code, std::string_view value);
  // Sets or replaces a variable.
  void Set(std::string_view name, std::string_view concept_code, std::string_view value);
  // The value, or an empty text.
  std::string_view Find(std::string_view name, std::string_view concept_code) const;
  void Clear() { values_.clear(); }
  std::size_t size() const { return values_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> values_;
};

VariableRegistry& TheVariables();

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_VARIABLE_REGISTRY_H_
