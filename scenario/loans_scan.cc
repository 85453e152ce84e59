#include "scenario/loans_scan.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dorva::scenario {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bit i of the result is set when byte i of the 64 at `p` equals `c`.
#if defined(__SSE2__)
struct Chunk {
  __m128i v[4];
  explicit Chunk(const char* p) {
    for (std::size_t k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
  }
  std::uint64_t Eq(char c) const {
    const __m128i m = _mm_set1_epi8(c);
    std::uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
      bits |=
          static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], m))))
          << (16 * k);
    }
    return bits;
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

// Where the element that opens at `p` (its '{') ends, just past its
// matching '}'; nullptr when `limit` comes first. Strings are followed by
// their quotes, 64 bytes at a time; a block that holds a backslash is taken
// byte by byte, so that every escape is seen.
const char* ElementEnd(const char* p, const char* limit) {
  int depth = 0;
  bool in_string = false;
  bool escape = false;  // the next byte is escaped (a block taken byte by byte ended on a backslash)
  for (const char* at = p; at < limit; at += 64) {
    const auto n = static_cast<std::size_t>(limit - at);
    const std::uint64_t valid = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    const Chunk chunk(at);
    const std::uint64_t backslash = chunk.Eq('\\') & valid;
    if (backslash != 0 || escape) {
      const std::size_t m = n >= 64 ? 64 : n;
      for (std::size_t i = 0; i < m; ++i) {
        const char c = at[i];
        if (escape) {
          escape = false;
        } else if (in_string) {
          if (c == '\\') {
            escape = true;
          } else if (c == '"') {
            in_string = false;
          }
        } else if (c == '"') {
          in_string = true;
        } else if (c == '{' || c == '[') {
          ++depth;
        } else if (c == '}' || c == ']') {
          if (--depth == 0) return at + i + 1;
        }
      }
      continue;
    }
    const std::uint64_t strings = PrefixXor(chunk.Eq('"') & valid) ^ (in_string ? ~std::uint64_t{0} : 0);
    in_string = (strings >> 63) != 0;
    const std::uint64_t opens = (chunk.Eq('{') | chunk.Eq('[')) & valid & ~strings;
    std::uint64_t brackets = opens | ((chunk.Eq('}') | chunk.Eq(']')) & valid & ~strings);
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
                          std::vector<ElementSpan>& out) {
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
    const char* end = ElementEnd(data + i, data + to);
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
