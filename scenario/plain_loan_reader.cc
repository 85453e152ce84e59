#include "scenario/plain_loan_reader.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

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
//   escape) declines, and so does a key given twice. A record's fields are
//   tried in the order of its table, then in any order.
// - Texts: a string is taken only when it holds no backslash, no control
//   character and no U+007F; then its bytes are the decoded text, and the
//   text is checked and stored as the general reader does (plain ASCII by
//   its length, any other through CheckText).
// - Dates: `null`, "" or ten bytes checked by IsoDate, ToDate's rule;
//   anything else declines (an escaped date among them).
// - Numbers: -?(0|[1-9][0-9]*)(.[0-9]+)? of at most 15 digits in all,
//   which rapidjson takes as it is and ToReal converts through
//   ShortDecimalValue, as here; a whole is such a number without a
//   fraction, within the signed 32-bit range, as ToWhole takes it. An
//   exponent or more digits decline.

// The reading of one value is small and wanted inline at each field, where
// the field's kind, place and key are constants; compilers do not all see
// that on their own.
#if defined(__GNUC__)
#define DORVA_PLAIN_INLINE inline __attribute__((always_inline))
#else
#define DORVA_PLAIN_INLINE inline
#endif

namespace dorva::scenario {
namespace {

// Up to 16 bytes to be matched, under a mask of those bytes.
struct Pattern {
  std::uint64_t word[2];
  std::uint64_t mask[2];
};

constexpr Pattern MakePattern(std::string_view bytes) {
  std::array<unsigned char, 16> b{};
  std::array<unsigned char, 16> m{};
  for (std::size_t i = 0; i < bytes.size() && i < 16; ++i) {
    b[i] = static_cast<unsigned char>(bytes[i]);
    m[i] = 0xff;
  }
  const auto w = std::bit_cast<std::array<std::uint64_t, 2>>(b);
  const auto k = std::bit_cast<std::array<std::uint64_t, 2>>(m);
  return {{w[0], w[1]}, {k[0], k[1]}};
}

// Whether the 16 bytes at `p` match `pattern`.
DORVA_PLAIN_INLINE bool Matches(const Pattern& pattern, const char* p) {
  std::uint64_t a;
  std::uint64_t b;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 8, 8);
  return (((a ^ pattern.word[0]) & pattern.mask[0]) | ((b ^ pattern.word[1]) & pattern.mask[1])) == 0;
}

// A key: `key` matches its name and closing quote, from the byte after
// its opening quote; `member` the opening quote, the name, the closing
// quote and the ':' right after it, as files mostly write a member.
struct KeyBytes {
  Pattern key;
  Pattern member;
  std::size_t length;  // of the name
};

constexpr std::size_t kLongestKey = 13;  // with its quotes and ':', 16 bytes

constexpr KeyBytes MakeKey(std::string_view name) {
  std::array<char, 16> member{};
  member[0] = '"';
  for (std::size_t i = 0; i < name.size() && i < kLongestKey; ++i) member[i + 1] = name[i];
  member[name.size() + 1] = '"';
  member[name.size() + 2] = ':';
  return {MakePattern({member.data() + 1, name.size() + 1}), MakePattern({member.data(), name.size() + 3}),
          name.size()};
}

// Whether the key whose first byte is at `p` is `key`.
DORVA_PLAIN_INLINE bool IsKey(const KeyBytes& key, const char* p) { return Matches(key.key, p); }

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
  return N < 32;  // given keys are kept in 32 bits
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

DORVA_PLAIN_INLINE bool IsSpace(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b <= ' ' && ((kSpaceBits >> b) & 1) != 0;
}

// Past the white space at `p`: mostly none or one blank.
DORVA_PLAIN_INLINE const char* SkipSpace(const char* p) {
  if (*p == ' ') ++p;
  if (static_cast<unsigned char>(*p) > ' ') return p;
  while (IsSpace(*p)) ++p;
  return p;
}

DORVA_PLAIN_INLINE bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The closing quote of the string whose first byte is at `p`, or nullptr
// when a backslash, a control character or U+007F comes first. `ascii`
// tells whether every byte before it is below 0x80.
DORVA_PLAIN_INLINE const char* StringEnd(const char* p, bool& ascii) {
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
DORVA_PLAIN_INLINE void CopyIntoBlank(unsigned char* field, std::string_view text) {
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
DORVA_PLAIN_INLINE const char* ReadText(const char* p, const PlainField& f, unsigned char* base,
                                        std::string& why) {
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

DORVA_PLAIN_INLINE const char* ReadDate(const char* p, const PlainField& f, unsigned char* base) {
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
  std::ptrdiff_t decimals = 0;  // digits after the point
  bool negative = false;
};

// Appends the digits at `p` to `digits`; past them. More than 19 digits
// wrap around, unsigned, and are then declined for their number.
DORVA_PLAIN_INLINE const char* ReadDigits(const char* p, std::uint64_t& digits) {
  for (; IsDigit(*p); ++p) digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
  return p;
}

DORVA_PLAIN_INLINE const char* ReadDecimal(const char* p, Decimal& d) {
  d.negative = *p == '-';
  if (d.negative) ++p;
  const char* first = p;
  p = ReadDigits(p, d.digits);
  // No digit, or a leading zero (which JSON does not have) declines.
  if (p == first || (*first == '0' && p - first > 1)) return nullptr;
  if (*p == '.') {
    const char* point = p;
    p = ReadDigits(p + 1, d.digits);
    d.decimals = p - point - 1;
    if (d.decimals == 0) return nullptr;
  }
  const std::ptrdiff_t count = p - first - (d.decimals != 0 ? 1 : 0);  // the point not counted
  if (count > kShortDecimalDigits || *p == 'e' || *p == 'E') return nullptr;
  return p;
}

DORVA_PLAIN_INLINE const char* ReadReal(const char* p, double& out) {
  Decimal d;
  p = ReadDecimal(p, d);
  if (p != nullptr) out = ShortDecimalValue(d.digits, static_cast<int>(d.decimals), d.negative);
  return p;
}

DORVA_PLAIN_INLINE const char* ReadWhole(const char* p, std::int32_t& out) {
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

// The value of field `f` at `p`, into the record at `base`.
DORVA_PLAIN_INLINE const char* ReadField(const char* p, const PlainField& f, unsigned char* base,
                                         std::string& why) {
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

template <std::size_t I>
using Index = std::integral_constant<std::size_t, I>;

// read(Index<I>{}, p) for I == i.
template <typename Read, std::size_t... I>
inline const char* ReadByIndex(std::size_t i, const char* p, Read& read, std::index_sequence<I...>) {
  const char* out = nullptr;
  static_cast<void>(((i == I ? (out = read(Index<I>{}, p), true) : false) || ...));
  return out;
}

// Past the ':' after a key and the white space after it; nullptr when
// there is no ':'.
DORVA_PLAIN_INLINE const char* AfterColon(const char* p) {
  if (*p != ':') p = SkipSpace(p);  // files mostly write none before ':' and ','
  return *p == ':' ? SkipSpace(p + 1) : nullptr;
}

// What follows a member's value: kNext with `p` at the next key, kEnd with
// `p` past the object's '}', or kFault.
enum class After { kNext, kEnd, kFault };

DORVA_PLAIN_INLINE After AfterValue(const char*& p) {
  if (*p != ',') p = SkipSpace(p);
  if (*p == ',') {
    p = SkipSpace(p + 1);
    return After::kNext;
  }
  if (*p != '}') return After::kFault;
  ++p;
  return After::kEnd;
}

// The index of the key whose first byte is at `p` among `keys` (moving
// `p` past its closing quote), trying `next` first; N when none.
template <std::size_t N>
inline std::size_t FindKey(const char*& p, const std::array<KeyBytes, N>& keys, std::size_t next) {
  if (next < N && IsKey(keys[next], p)) {
    p += keys[next].length + 1;
    return next;
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (IsKey(keys[i], p)) {
      p += keys[i].length + 1;
      return i;
    }
  }
  return N;
}

// The members of an object from the one at `p`, keys in any order:
// `seen` tells which are given already, `next` which one files write
// next. Past the object's '}', or nullptr. `read(Index<I>{}, p)` reads
// the value of key I at `p`.
template <const auto& Keys, typename Read>
const char* ReadMembersAnyOrder(const char* p, std::uint32_t seen, std::size_t next, Read& read) {
  constexpr std::size_t kN = std::tuple_size_v<std::remove_cvref_t<decltype(Keys)>>;
  for (;;) {
    if (*p != '"') return nullptr;
    ++p;
    const std::size_t i = FindKey(p, Keys, next);
    if (i == kN || (seen & (std::uint32_t{1} << i)) != 0) return nullptr;
    seen |= std::uint32_t{1} << i;
    next = i + 1;
    p = AfterColon(p);
    if (p == nullptr) return nullptr;
    p = ReadByIndex(i, p, read, std::make_index_sequence<kN>{});
    if (p == nullptr) return nullptr;
    switch (AfterValue(p)) {
      case After::kNext:
        continue;
      case After::kEnd:
        return p;
      case After::kFault:
        return nullptr;
    }
  }
}

// The members of an object from the one at `p`, keys I, I + 1, ... in the
// order files write them, each checked against the one key it must be,
// with every field's kind and place known at compile time; from the first
// other key on, in any order.
template <const auto& Keys, std::size_t I, typename Read>
DORVA_PLAIN_INLINE const char* ReadMembers(const char* p, Read& read) {
  constexpr std::size_t kN = std::tuple_size_v<std::remove_cvref_t<decltype(Keys)>>;
  if constexpr (I < kN) {
    if (Matches(Keys[I].member, p)) {
      p = read(Index<I>{}, SkipSpace(p + Keys[I].length + 3));
      if (p == nullptr) return nullptr;
      switch (AfterValue(p)) {
        case After::kNext:
          return ReadMembers<Keys, I + 1>(p, read);
        case After::kEnd:
          return p;
        case After::kFault:
          return nullptr;
      }
    }
  }
  return ReadMembersAnyOrder<Keys>(p, (std::uint32_t{1} << I) - 1, I, read);
}

// An object from its '{'.
template <const auto& Keys, typename Read>
DORVA_PLAIN_INLINE const char* ReadObject(const char* p, Read& read) {
  if (*p != '{') return nullptr;
  p = SkipSpace(p + 1);
  if (*p == '}') return p + 1;
  return ReadMembers<Keys, 0>(p, read);
}

template <std::size_t N>
constexpr std::array<KeyBytes, N> KeysOf(const std::array<PlainField, N>& fields) {
  std::array<KeyBytes, N> keys{};
  for (std::size_t i = 0; i < N; ++i) keys[i] = fields[i].key;
  return keys;
}

constexpr auto kMspKeys = KeysOf(kMsp);
constexpr auto kCmpKeys = KeysOf(kCmp);

// Reads the value of field I of `Fields` into the record at `base`.
template <const auto& Fields>
struct FieldReader {
  unsigned char* base;
  std::string& why;
  template <std::size_t I>
  const char* operator()(Index<I>, const char* p) const {
    return ReadField(p, Fields[I], base, why);
  }
};

struct LoanReader {
  LoanImage& loan;
  std::string& why;
  template <std::size_t I>
  const char* operator()(Index<I>, const char* p) const {
    if constexpr (I == kMspKey) {
      FieldReader<kMsp> fields{loan.msp.data(), why};
      return ReadObject<kMspKeys>(p, fields);
    } else if constexpr (I == kCmpKey) {
      FieldReader<kCmp> fields{loan.cmp.data(), why};
      return ReadObject<kCmpKeys>(p, fields);
    } else {
      return ReadReal(p, loan.balance);
    }
  }
};

}  // namespace

std::size_t ReadPlainLoan(const char* text, LoanImage& loan) {
  std::string why;  // filled only on a fault, which declines
  LoanReader reader{loan, why};
  const char* end = ReadObject<kLoan>(text, reader);
  return end == nullptr ? 0 : static_cast<std::size_t>(end - text);
}

}  // namespace dorva::scenario
