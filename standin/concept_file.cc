#include "standin/concept_file.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "dorva/field_codec.hpp"
#include "host/text.h"

namespace dorva::standin {
namespace {

using host::TrimTrailingSpaces;

constexpr std::size_t kCodeWidth = DORVA_CPT_CODIGO_WIDTH;
static_assert(kCodeWidth < 8, "a code field's text packs into one word");
static_assert(std::endian::native == std::endian::little, "the field's first bytes are a word's low bytes");

using Image = std::array<unsigned char, DORVA_CPT_SIZE>;

// A code as a look-up finds it: its bytes, zero-padded, in one word. Only
// codes of at most the field's width and without a NUL can be found, and
// those pack to distinct words.
std::uint64_t Pack(std::string_view code) {
  std::uint64_t word = 0;
  std::memcpy(&word, code.data(), code.size());
  return word;
}

// The codes by packed code (open addressing, linear probing, at most half
// full), each with the record a read leaves in the buffer.
struct Slot {
  std::uint64_t code = 0;
  bool used = false;
  Image record{};
};

struct Codes {
  static constexpr int kFirstBits = 2;
  std::vector<Slot> slots = std::vector<Slot>(std::size_t{1} << kFirstBits);
  int shift = 64 - kFirstBits;  // 64 minus log2 of the table size

  std::size_t Home(std::uint64_t code) const {
    return static_cast<std::size_t>((code * 0x9E3779B97F4A7C15ULL) >> shift);
  }
};

Codes& TheCodes() {
  static Codes codes;
  return codes;
}

}  // namespace

void SetConceptCodes(const std::vector<std::string>& codes) {
  Codes fresh;
  std::size_t n = fresh.slots.size();
  int bits = Codes::kFirstBits;
  while (n < 2 * codes.size()) {
    n *= 2;
    ++bits;
  }
  fresh.slots.resize(n);
  fresh.shift = 64 - bits;
  for (const std::string& c : codes) {
    const std::string_view code = TrimTrailingSpaces(c);
    if (code.size() > kCodeWidth || code.find('\0') != std::string_view::npos) continue;
    const std::uint64_t packed = Pack(code);
    std::size_t i = fresh.Home(packed);
    while (fresh.slots[i].used && fresh.slots[i].code != packed) i = (i + 1) & (n - 1);
    if (fresh.slots[i].used) continue;  // the first of two codes that look alike
    fresh.slots[i].used = true;
    fresh.slots[i].code = packed;
    codec::StoreText(fresh.slots[i].record.data() + DORVA_CPT_CODIGO, kCodeWidth, c);
  }
  TheCodes() = std::move(fresh);
}

const char* ConceptFile::GetByKey(void* key) {
  if (key != &key_) return kNotKeyed;
  const std::string_view wanted =
      TrimTrailingSpaces(codec::LoadText(record_.data() + DORVA_CPT_CODIGO, kCodeWidth));
  // The field's bytes, all of them ours to read, cut to the code's length.
  // (Put together in a register: a word made in memory from narrower
  // writes could not be read back until they reached the cache.)
  static_assert(kCodeWidth == 5, "four bytes and one");
  std::uint32_t low = 0;
  std::memcpy(&low, record_.data() + DORVA_CPT_CODIGO, 4);
  std::uint64_t packed = low | std::uint64_t{record_[DORVA_CPT_CODIGO + 4]} << 32;
  packed = wanted.empty() ? 0 : packed & (~std::uint64_t{0} >> (64 - 8 * wanted.size()));
  const Codes& codes = TheCodes();
  const std::size_t mask = codes.slots.size() - 1;
  for (std::size_t i = codes.Home(packed); codes.slots[i].used; i = (i + 1) & mask) {
    if (codes.slots[i].code != packed) continue;
    record_ = codes.slots[i].record;
    return "";
  }
  return kRecordNotFound;
}

}  // namespace dorva::standin
