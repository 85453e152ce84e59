#include "standin/variable_registry.h"

#include <array>

namespace dorva::standin {
namespace {

constexpr std::size_t kConceptLength = 4;
constexpr char kSeparator = '\0';

// Folds name and concept_code into the one key under which they are stored:
// the name lower-cased, a NUL, the concept_code's first 4 characters without
// trailing spaces. Writes into `out` when it fits, else into `spill`.
std::string_view MakeKey(std::string_view name, std::string_view concept_code, std::array<char, 96>& out,
                         std::string& spill) {
  concept_code = concept_code.substr(0, kConceptLength);
  while (!concept_code.empty() && concept_code.back() == ' ') concept_code.remove_suffix(1);
  const std::size_t n = name.size() + 1 + concept_code.size();
  char* p = out.data();
  if (n > out.size()) {
    spill.resize(n);
    p = spill.data();
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    p[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  p[name.size()] = kSeparator;
  concept_code.copy(p + name.size() + 1, concept_code.size());
  return {p, n};
}

}  // namespace

bool VariableRegistry::Add(std::string_view name, std::string_view concept_code, std::string_view value) {
  std::array<char, 96> buf;
  std::string spill;
  return values_.emplace(std::string(MakeKey(name, concept_code, buf, spill)), std::string(value)).second;
}

void VariableRegistry::Set(std::string_view name, std::string_view concept_code, std::string_view value) {
  std::array<char, 96> buf;
  std::string spill;
  values_.insert_or_assign(std::string(MakeKey(name, concept_code, buf, spill)), std::string(value));
}

std::string_view VariableRegistry::Find(std::string_view name, std::string_view concept_code) const {
  std::array<char, 96> buf;
  std::string spill;
  const auto it = values_.find(MakeKey(name, concept_code, buf, spill));
  return it == values_.end() ? std::string_view{} : std::string_view{it->second};
}

VariableRegistry& TheVariables() {
  static VariableRegistry registry;
  return registry;
}

}  // namespace dorva::standin
