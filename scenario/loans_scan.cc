#include "scenario/loans_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define DORVA_SCAN_AVX2 1
#endif

namespace dorva::scenario {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The 64 bytes at `p`. Eq(c): bit i set when byte i equals `c`.
// EqFolded(c): the same with bit 0x20 of each byte set first, so that
// EqFolded('{') finds '{' and '[', EqFolded('}') finds '}' and ']'. Any(c):
// whether some byte equals `c`.
#if defined(__SSE2__)
struct Chunk {
  __m128i v[4];
  explicit Chunk(const char* p) {
    for (std::size_t k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
  }
  static std::uint64_t Bits(const __m128i (&eq)[4]) {
    std::uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
      bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(eq[k]))) << (16 * k);
    }
    return bits;
  }
  std::uint64_t Eq(char c) const {
    const __m128i m = _mm_set1_epi8(c);
    const __m128i eq[4] = {_mm_cmpeq_epi8(v[0], m), _mm_cmpeq_epi8(v[1], m), _mm_cmpeq_epi8(v[2], m),
                           _mm_cmpeq_epi8(v[3], m)};
    return Bits(eq);
  }
  std::uint64_t EqFolded(char c) const {
    const __m128i m = _mm_set1_epi8(c);
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i eq[4] = {
        _mm_cmpeq_epi8(_mm_or_si128(v[0], fold), m), _mm_cmpeq_epi8(_mm_or_si128(v[1], fold), m),
        _mm_cmpeq_epi8(_mm_or_si128(v[2], fold), m), _mm_cmpeq_epi8(_mm_or_si128(v[3], fold), m)};
    return Bits(eq);
  }
  bool Any(char c) const {
    const __m128i m = _mm_set1_epi8(c);
    const __m128i eq = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v[0], m), _mm_cmpeq_epi8(v[1], m)),
                                    _mm_or_si128(_mm_cmpeq_epi8(v[2], m), _mm_cmpeq_epi8(v[3], m)));
    return _mm_movemask_epi8(eq) != 0;
  }
};
#else
struct Chunk {
  const char* p;
  explicit Chunk(const char* at) : p(at) {}
  std::uint64_t Eq(char c) const {
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) bits |= static_cast<std::uint64_t>(p[i] == c) << i;
    return bits;
  }
  std::uint64_t EqFolded(char c) const {
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) bits |= static_cast<std::uint64_t>((p[i] | 0x20) == c) << i;
    return bits;
  }
  bool Any(char c) const { return Eq(c) != 0; }
};
#endif

// Bit i set when an odd number of bits up to and including i are set.
std::uint64_t PrefixXor(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// Where the scan of one element stands between two blocks of 64 bytes.
struct ElementState {
  int depth = 0;
  bool in_string = false;
  bool escape = false;  // the next byte is escaped (a block taken byte by byte ended on a backslash)
};

// The first `n` (<= 64) bytes at `at` taken one by one, every escape seen:
// the offset just past the element's closing bracket, or -1 when it does
// not end there.
int FollowBytes(const char* at, std::size_t n, ElementState& s) {
  for (std::size_t i = 0; i < n; ++i) {
    const char c = at[i];
    if (s.escape) {
      s.escape = false;
    } else if (s.in_string) {
      if (c == '\\') {
        s.escape = true;
      } else if (c == '"') {
        s.in_string = false;
      }
    } else if (c == '"') {
      s.in_string = true;
    } else if (c == '{' || c == '[') {
      ++s.depth;
    } else if (c == '}' || c == ']') {
      if (--s.depth == 0) return static_cast<int>(i + 1);
    }
  }
  return -1;
}

// A block without a backslash, by its masks of quotes, opening and closing
// brackets (bits past `valid` ignored): the offset just past the element's
// closing bracket, or -1 when it does not end there.
inline int FollowMasks(std::uint64_t quotes, std::uint64_t opens, std::uint64_t closes, std::uint64_t valid,
                       ElementState& s) {
  const std::uint64_t strings = PrefixXor(quotes & valid) ^ (s.in_string ? ~std::uint64_t{0} : 0);
  s.in_string = (strings >> 63) != 0;
  opens &= valid & ~strings;
  std::uint64_t brackets = opens | (closes & valid & ~strings);
  while (brackets != 0) {
    const int i = __builtin_ctzll(brackets);
    if ((opens >> i) & 1) {
      ++s.depth;
    } else if (--s.depth == 0) {
      return i + 1;
    }
    brackets &= brackets - 1;
  }
  return -1;
}

// Where the element that opens at `p` (its '{') ends, just past its
// matching '}'; nullptr when `limit` comes first. Strings are followed by
// their quotes, 64 bytes at a time; a block that holds a backslash is taken
// byte by byte, so that every escape is seen. (A backslash past `limit`
// only sends its block the slow way.)
const char* ElementEnd(const char* p, const char* limit) {
  ElementState s;
  for (const char* at = p; at < limit; at += 64) {
    const auto n = static_cast<std::size_t>(limit - at);
    const std::uint64_t valid = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    const Chunk chunk(at);
    const int end = s.escape || chunk.Any('\\')
                        ? FollowBytes(at, n >= 64 ? 64 : n, s)
                        : FollowMasks(chunk.Eq('"'), chunk.EqFolded('{'), chunk.EqFolded('}'), valid, s);
    if (end >= 0) return at + end;
  }
  return nullptr;
}

#if defined(DORVA_SCAN_AVX2)
// The same with AVX2, where the processor has it (the build targets plain
// x86-64): each class of byte found in two 32-byte compares, the inside of
// strings by a carry-less multiply.
__attribute__((target("avx2,pclmul"))) const char* ElementEndAvx2(const char* p, const char* limit) {
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i backslash = _mm256_set1_epi8('\\');
  const __m256i fold = _mm256_set1_epi8(0x20);
  const __m256i open = _mm256_set1_epi8('{');
  const __m256i close = _mm256_set1_epi8('}');
  const __m128i ones = _mm_set1_epi8(-1);
  const auto bits = [](__m256i lo, __m256i hi) __attribute__((target("avx2"))) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lo))) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32);
  };
  int depth = 0;
  std::uint64_t in_string = 0;  // all ones inside a string
  for (const char* at = p; at < limit; at += 64) {
    const auto n = static_cast<std::size_t>(limit - at);
    const std::uint64_t valid = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    const __m256i escapes =
        _mm256_or_si256(_mm256_cmpeq_epi8(lo, backslash), _mm256_cmpeq_epi8(hi, backslash));
    if (!_mm256_testz_si256(escapes, escapes)) {
      // The rest byte by byte: escapes are rare.
      ElementState s{depth, in_string != 0, false};
      for (; at < limit; at += 64) {
        const int end = FollowBytes(at, std::min<std::size_t>(static_cast<std::size_t>(limit - at), 64), s);
        if (end >= 0) return at + end;
      }
      return nullptr;
    }
    const std::uint64_t quotes = bits(_mm256_cmpeq_epi8(lo, quote), _mm256_cmpeq_epi8(hi, quote)) & valid;
    const std::uint64_t strings = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_clmulepi64_si128(
                                      _mm_cvtsi64_si128(static_cast<long long>(quotes)), ones, 0))) ^
                                  in_string;
    in_string = static_cast<std::uint64_t>(static_cast<std::int64_t>(strings) >> 63);
    const __m256i lo_folded = _mm256_or_si256(lo, fold);
    const __m256i hi_folded = _mm256_or_si256(hi, fold);
    const std::uint64_t outside = valid & ~strings;
    const std::uint64_t opens =
        bits(_mm256_cmpeq_epi8(lo_folded, open), _mm256_cmpeq_epi8(hi_folded, open)) & outside;
    std::uint64_t brackets =
        opens | (bits(_mm256_cmpeq_epi8(lo_folded, close), _mm256_cmpeq_epi8(hi_folded, close)) & outside);
    while (brackets != 0) {
      const int i = __builtin_ctzll(brackets);
      if ((opens >> i) & 1) {
        ++depth;
      } else if (--depth == 0) {
        return at + i + 1;
      }
      brackets &= brackets - 1;
    }
  }
  return nullptr;
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("pclmul") != 0;
}
#endif

// The scan of one element: with AVX2 where the processor has it.
using ElementEndFunction = const char* (*)(const char*, const char*);
ElementEndFunction ChooseElementEnd() {
#if defined(DORVA_SCAN_AVX2)
  if (HasAvx2()) return ElementEndAvx2;
#endif
  return ElementEnd;
}

}  // namespace

std::size_t FindLoansArray(std::string_view text) {
  constexpr std::string_view kKey = "\"loans\"";
  int depth = 0;
  bool in_string = false;
  std::size_t string_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
        if (depth != 1 || text.substr(string_start, i + 1 - string_start) != kKey) continue;
        std::size_t j = i + 1;
        while (j < text.size() && IsSpace(text[j])) ++j;
        if (j == text.size() || text[j] != ':') continue;
        ++j;
        while (j < text.size() && IsSpace(text[j])) ++j;
        return j < text.size() && text[j] == '[' ? j + 1 : std::string_view::npos;
      }
    } else if (c == '"') {
      in_string = true;
      string_start = i;
    } else if (c == '{' || c == '[') {
      if (depth == 0 && c != '{') return std::string_view::npos;
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth <= 0) return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

ScanStop ScanLoanElements(const TextPiece& text, std::size_t limit, LoansScanState& state,
                          std::vector<ElementSpan>& out, BlockScan how) {
  static const ElementEndFunction fastest = ChooseElementEnd();
  const ElementEndFunction element_end = how == BlockScan::kFastest ? fastest : ElementEnd;
  using Next = LoansScanState::Next;
  const char* const data = text.data;
  const std::size_t base = text.base;
  const std::size_t to = text.end - base;
  std::size_t i = state.at - base;
  for (;;) {
    while (i < to && IsSpace(data[i])) ++i;
    state.at = base + i;
    if (i >= to) return ScanStop::kMore;
    const char c = data[i];
    if (c == ']') return state.next == Next::kAfterComma ? ScanStop::kOdd : ScanStop::kEnd;
    if (state.next == Next::kAfterElement) {
      if (c != ',') return ScanStop::kOdd;
      state.next = Next::kAfterComma;
      ++i;
      continue;
    }
    if (c != '{') return ScanStop::kOdd;
    if (state.at >= limit) return ScanStop::kLimit;
    const char* end = element_end(data + i, data + to);
    if (end == nullptr) return ScanStop::kMore;
    const auto e = static_cast<std::size_t>(end - data);
    out.push_back({base + i, base + e});
    state.next = Next::kAfterElement;
    i = e;
  }
}

std::size_t GuessElementStart(const TextPiece& text, std::size_t from) {
  const char* const data = text.data;
  const std::size_t to = text.end - text.base;
  for (std::size_t i = from - text.base; i < to; ++i) {
    const void* brace = std::memchr(data + i, '{', to - i);
    if (brace == nullptr) return std::string_view::npos;
    i = static_cast<std::size_t>(static_cast<const char*>(brace) - data);
    std::size_t k = i;
    while (k > 0 && IsSpace(data[k - 1])) --k;
    if (k == 0 || data[k - 1] != ',') continue;
    std::size_t j = i + 1;
    while (j < to && IsSpace(data[j])) ++j;
    if (j == to || data[j] != '"') continue;
    ++j;
    while (j < to && data[j] != '"' && data[j] != '\\') ++j;
    if (j == to || data[j] != '"') continue;
    ++j;
    while (j < to && IsSpace(data[j])) ++j;
    if (j < to && data[j] == ':') return text.base + i;
  }
  return std::string_view::npos;
}

}  // namespace dorva::scenario
