#include "standin/concept_file.h"

#include <unordered_map>

#include "dorva/field_codec.hpp"
#include "host/text.h"

namespace dorva::standin {
namespace {

using host::TrimTrailingSpaces;

// Code without trailing spaces -> code as the file stores it.
using Codes = std::unordered_map<std::string, std::string>;

Codes& TheCodes() {
  static Codes codes;
  return codes;
}

}  // namespace

void SetConceptCodes(const std::vector<std::string>& codes) {
  Codes fresh;
  for (const std::string& c : codes) fresh.emplace(std::string(TrimTrailingSpaces(c)), c);
  TheCodes() = std::move(fresh);
}

const char* ConceptFile::GetByKey(void* key) {
  if (key != &key_) return kNotKeyed;
  const std::string_view wanted =
      TrimTrailingSpaces(codec::LoadText(record_.data() + DORVA_CPT_CODIGO, DORVA_CPT_CODIGO_WIDTH));
  const Codes& codes = TheCodes();
  const auto it = codes.find(std::string(wanted));
  if (it == codes.end()) return kRecordNotFound;
  ClearRecord();
  codec::StoreText(record_.data() + DORVA_CPT_CODIGO, DORVA_CPT_CODIGO_WIDTH, it->second);
  return "";
}

}  // namespace dorva::standin
