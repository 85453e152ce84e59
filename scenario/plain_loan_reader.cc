#include "scenario/plain_loan_reader.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "dorva/field_codec.hpp"
#include "scenario/json_values.h"
#include "scenario/scenario_fields.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Why what this reader accepts is what the general reader (rapidjson's SAX
// reader under the scenario's state machine) accepts, into the same bytes:
//
// - Structure: white space is JSON's four characters; an object is '{',
//   then nothing or keys each followed by ':' and a value, separated by
//   ',', then '}' (no trailing comma, no comment), as rapidjson reads it
//   with the scenario's flags. Anything else declines.
// - Keys: a key is taken only when its bytes, up to the closing quote, are
//   a field name exactly; any other key (unknown, or written with an
//   escape) declines, and so does a key given twice.
// - Texts: a string is taken only when it holds no backslash, no control
//   character and no U+007F; then its bytes are the decoded text, and the
//   text is checked and stored as the general reader does (plain ASCII by
//   its length, any other through CheckText).
// - Dates: `null`, "" or ten bytes checked by ToDate; anything else
//   declines (an escaped date among them).
// - Numbers: -?(0|[1-9][0-9]*)(.[0-9]+)? of at most 15 digits in all,
//   which rapidjson takes as it is and ToReal converts through
//   ShortDecimalValue, as here; a whole is such a number without a
//   fraction, within the signed 32-bit range, as ToWhole takes it. An
//   exponent or more digits decline.

namespace dorva::scenario {
namespace {

// A key as the 16 bytes that follow its opening quote: its name and the
// closing quote, under a mask of those bytes.
struct KeyBytes {
  std::uint64_t word[2];
  std::uint64_t mask[2];
  std::size_t length;  // of the name
};

constexpr std::size_t kLongestKey = 15;

constexpr KeyBytes MakeKey(std::string_view name) {
  std::array<unsigned char, 16> bytes{};
  std::array<unsigned char, 16> mask{};
  for (std::size_t i = 0; i < name.size() && i < kLongestKey; ++i) {
    bytes[i] = static_cast<unsigned char>(name[i]);
    mask[i] = 0xff;
  }
  bytes[name.size()] = '"';
  mask[name.size()] = 0xff;
  const auto w = std::bit_cast<std::array<std::uint64_t, 2>>(bytes);
  const auto m = std::bit_cast<std::array<std::uint64_t, 2>>(mask);
  return {{w[0], w[1]}, {m[0], m[1]}, name.size()};
}

// Whether the key whose first byte is at `p` is `key`.
inline bool IsKey(const KeyBytes& key, const char* p) {
  std::uint64_t a;
  std::uint64_t b;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 8, 8);
  return (((a ^ key.word[0]) & key.mask[0]) | ((b ^ key.word[1]) & key.mask[1])) == 0;
}

// A field of a record as this reader goes by it.
struct PlainField {
  KeyBytes key;
  FieldKind kind;
  std::size_t offset;
  std::size_t width;
};

template <std::size_t N>
constexpr std::array<PlainField, N> MakeFields(const FieldSpec (&fields)[N]) {
  std::array<PlainField, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    out[i] = {MakeKey(fields[i].name), fields[i].kind, fields[i].offset, fields[i].width};
  }
  return out;
}

template <std::size_t N>
constexpr bool KeysFit(const FieldSpec (&fields)[N]) {
  for (const FieldSpec& f : fields) {
    if (f.name.size() > kLongestKey) return false;
  }
  return N <= 32;  // given keys are kept in 32 bits
}
static_assert(KeysFit(kMspFields) && KeysFit(kCmpFields));

constexpr std::array<PlainField, std::size(kMspFields)> kMsp = MakeFields(kMspFields);
constexpr std::array<PlainField, std::size(kCmpFields)> kCmp = MakeFields(kCmpFields);

// The keys of a loan, in the order files write them.
enum LoanKey : std::size_t { kMspKey, kCmpKey, kBalanceKey, kLoanKeys };
constexpr std::array<KeyBytes, kLoanKeys> kLoan = {MakeKey("MSP"), MakeKey("CMP"), MakeKey("balance")};

// JSON's white space, as bits of the characters up to ' '.
constexpr std::uint64_t kSpaceBits = (std::uint64_t{1} << ' ') | (std::uint64_t{1} << '\n') |
                                     (std::uint64_t{1} << '\r') | (std::uint64_t{1} << '\t');

inline bool IsSpace(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b <= ' ' && ((kSpaceBits >> b) & 1) != 0;
}

// Past the white space at `p`: mostly none or one blank.
inline const char* SkipSpace(const char* p) {
  if (*p == ' ') ++p;
  if (static_cast<unsigned char>(*p) > ' ') return p;
  while (IsSpace(*p)) ++p;
  return p;
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The closing quote of the string whose first byte is at `p`, or nullptr
// when a backslash, a control character or U+007F comes first. `ascii`
// tells whether every byte before it is below 0x80.
inline const char* StringEnd(const char* p, bool& ascii) {
  ascii = true;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i del = _mm_set1_epi8(0x7f);
  const __m128i space = _mm_set1_epi8(0x20);
  for (;;) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed, below 0x20 is a control character or a byte from 0x80 up.
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, del), _mm_cmplt_epi8(v, space)));
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (bits == 0) {
      p += 16;
      continue;
    }
    p += std::countr_zero(bits);
    if (static_cast<unsigned char>(*p) < 0x80) break;
    ascii = false;
    ++p;
    break;
  }
#endif
  for (;; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') return p;
    if (c == '\\' || c < 0x20 || c == 0x7f) return nullptr;
    if (c >= 0x80) ascii = false;
  }
}

// Stores a text that fits its field into the field, blank before: its
// bytes, the NUL bytes after them already there (what codec::StoreText
// leaves). Short texts, the most, in two overlapping word copies.
inline void CopyIntoBlank(unsigned char* field, std::string_view text) {
  const char* s = text.data();
  const std::size_t n = text.size();
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) std::memcpy(field + i, s + i, 8);
    std::memcpy(field + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(field, s, 4);
    std::memcpy(field + n - 4, s + n - 4, 4);
  } else if (n > 0) {
    field[0] = static_cast<unsigned char>(s[0]);
    field[n / 2] = static_cast<unsigned char>(s[n / 2]);
    field[n - 1] = static_cast<unsigned char>(s[n - 1]);
  }
}

// A text field's value, from its opening quote; past its closing quote,
// or nullptr.
inline const char* ReadText(const char* p, const PlainField& f, unsigned char* base, std::string& why) {
  if (*p != '"') return nullptr;
  ++p;
  bool ascii = true;
  const char* end = StringEnd(p, ascii);
  if (end == nullptr) return nullptr;
  const std::string_view text(p, static_cast<std::size_t>(end - p));
  if (ascii ? text.size() > f.width - 1 : !CheckText(text, f.width - 1, why)) return nullptr;
  CopyIntoBlank(base + f.offset, text);
  return end + 1;
}

inline const char* ReadDate(const char* p, const PlainField& f, unsigned char* base) {
  if (p[0] == '"') {
    codec::PackedDate date;  // "" is no date
    if (p[1] == '"') {
      codec::StoreDate(base + f.offset, date);
      return p + 2;
    }
    if (p[11] != '"' || !IsoDate(p + 1, date)) return nullptr;
    codec::StoreDate(base + f.offset, date);
    return p + 12;
  }
  if (std::memcmp(p, "null", 4) != 0) return nullptr;
  codec::StoreDate(base + f.offset, {});
  return p + 4;
}

// The digits of a number: -?(0|[1-9][0-9]*)(.[0-9]+)? of at most
// kShortDecimalDigits digits, without an exponent.
struct Decimal {
  std::uint64_t digits = 0;
  int decimals = 0;
  bool negative = false;
};

inline const char* ReadDecimal(const char* p, Decimal& d) {
  d.negative = *p == '-';
  if (d.negative) ++p;
  std::size_t count = 0;
  if (*p == '0') {
    ++p;
    count = 1;
  } else if (IsDigit(*p)) {
    for (; IsDigit(*p) && count <= kShortDecimalDigits; ++p, ++count) {
      d.digits = d.digits * 10 + static_cast<std::uint64_t>(*p - '0');
    }
  } else {
    return nullptr;
  }
  if (*p == '.') {
    ++p;
    if (!IsDigit(*p)) return nullptr;
    for (; IsDigit(*p) && count <= kShortDecimalDigits; ++p, ++count, ++d.decimals) {
      d.digits = d.digits * 10 + static_cast<std::uint64_t>(*p - '0');
    }
  }
  if (count > kShortDecimalDigits || IsDigit(*p) || *p == 'e' || *p == 'E') return nullptr;
  return p;
}

inline const char* ReadReal(const char* p, double& out) {
  Decimal d;
  p = ReadDecimal(p, d);
  if (p != nullptr) out = ShortDecimalValue(d.digits, d.decimals, d.negative);
  return p;
}

inline const char* ReadWhole(const char* p, std::int32_t& out) {
  Decimal d;
  p = ReadDecimal(p, d);
  if (p == nullptr || d.decimals != 0) return nullptr;
  const auto v = static_cast<std::int64_t>(d.digits);  // at most 15 digits
  const std::int64_t whole = d.negative ? -v : v;
  if (whole < std::numeric_limits<std::int32_t>::min() || whole > std::numeric_limits<std::int32_t>::max())
    return nullptr;
  out = static_cast<std::int32_t>(whole);
  return p;
}

inline const char* ReadField(const char* p, const PlainField& f, unsigned char* base, std::string& why) {
  switch (f.kind) {
    case FieldKind::kText:
      return ReadText(p, f, base, why);
    case FieldKind::kDate:
      return ReadDate(p, f, base);
    case FieldKind::kReal: {
      double v = 0;
      p = ReadReal(p, v);
      if (p != nullptr) codec::StoreReal(base + f.offset, v);
      return p;
    }
    case FieldKind::kWhole: {
      std::int32_t v = 0;
      p = ReadWhole(p, v);
      if (p != nullptr) codec::StoreWhole(base + f.offset, v);
      return p;
    }
  }
  return nullptr;
}

// The members of an object, from just past its '{'; past its '}', or
// nullptr. `key_at(p, next)` gives the index of the key whose first byte
// is at `p` (`next` is the one files write next), or `n` when it is none
// of the `n`; `read(i, p)` reads the value of key i at `p`.
template <typename KeyAt, typename ReadValue>
inline const char* ReadObject(const char* p, std::size_t n, KeyAt&& key_at, ReadValue&& read) {
  p = SkipSpace(p);
  if (*p == '}') return p + 1;
  std::uint32_t seen = 0;
  std::size_t next = 0;
  for (;;) {
    if (*p != '"') return nullptr;
    ++p;
    const std::size_t i = key_at(p, next);
    if (i == n || (seen & (std::uint32_t{1} << i)) != 0) return nullptr;
    seen |= std::uint32_t{1} << i;
    next = i + 1;
    if (*p != ':') p = SkipSpace(p);  // files mostly write none before ':' and ','
    if (*p != ':') return nullptr;
    p = read(i, SkipSpace(p + 1));
    if (p == nullptr) return nullptr;
    if (*p != ',') p = SkipSpace(p);
    if (*p != ',') return *p == '}' ? p + 1 : nullptr;
    p = SkipSpace(p + 1);
  }
}

// The index of the key at `p` among `keys` (moving `p` past its closing
// quote), trying `next` first; N when none.
template <typename Keys, typename KeyOf>
inline std::size_t FindKey(const char*& p, const Keys& keys, std::size_t next, KeyOf&& key_of) {
  const std::size_t n = keys.size();
  if (next < n && IsKey(key_of(keys[next]), p)) {
    p += key_of(keys[next]).length + 1;
    return next;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (IsKey(key_of(keys[i]), p)) {
      p += key_of(keys[i]).length + 1;
      return i;
    }
  }
  return n;
}

// A record's object, from its '{', its fields by `fields`.
const char* ReadRecord(const char* p, std::span<const PlainField> fields, unsigned char* base,
                       std::string& why) {
  if (*p != '{') return nullptr;
  return ReadObject(
      p + 1, fields.size(),
      [&](const char*& q, std::size_t next) {
        return FindKey(q, fields, next, [](const PlainField& f) -> const KeyBytes& { return f.key; });
      },
      [&](std::size_t i, const char* q) { return ReadField(q, fields[i], base, why); });
}

}  // namespace

std::size_t ReadPlainLoan(const char* text, LoanImage& loan) {
  if (*text != '{') return 0;
  std::string why;  // filled only on a fault, which declines
  const char* end = ReadObject(
      text + 1, kLoanKeys,
      [&](const char*& q, std::size_t next) {
        return FindKey(q, kLoan, next, [](const KeyBytes& k) -> const KeyBytes& { return k; });
      },
      [&](std::size_t i, const char* q) -> const char* {
        switch (i) {
          case kMspKey:
            return ReadRecord(q, kMsp, loan.msp.data(), why);
          case kCmpKey:
            return ReadRecord(q, kCmp, loan.cmp.data(), why);
          default:
            return ReadReal(q, loan.balance);
        }
      });
  return end == nullptr ? 0 : static_cast<std::size_t>(end - text);
}

}  // namespace dorva::scenario
