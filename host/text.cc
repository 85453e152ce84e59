#include "host/text.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define DORVA_TEXT_AVX2 1
#endif

namespace dorva::host {

// A trace record is mostly padding, 1500 bytes for a line of a hundred or
// two. Each helper returns the length of s[0, n) without its trailing
// spaces, reading only inside it: whole blocks of spaces are passed from the
// end, and the first block that is not all spaces gives the place of its
// last non-space from the mask of its compares. What is left under one
// block at the start is read as the text's first block, the bits past the
// place reached ignored, when the text is that long; a shorter text byte by
// byte.

namespace {
// The highest set bit of a non-zero mask, plus one.
inline std::size_t TopBitEnd(std::uint32_t m) { return 32 - static_cast<std::size_t>(__builtin_clz(m)); }
}  // namespace

namespace trim_passes {

#if defined(DORVA_TEXT_AVX2)
// Where the processor has AVX2 (the build targets plain x86-64): 256 bytes a
// step with eight 32-byte compares while all are spaces, then 128 bytes a
// step with four, then 32 at a time.
__attribute__((target("avx2"))) inline __m256i EqualAvx2(const char* b) {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), _mm256_set1_epi8(' '));
}
__attribute__((target("avx2"))) inline std::uint32_t OthersAvx2(__m256i e) {
  return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(e));
}

__attribute__((target("avx2"))) std::size_t LengthAvx2(const char* s, std::size_t size) {
  std::size_t n = size;
  while (n >= 256) {
    const char* b = s + n - 256;
    const __m256i e01 = _mm256_and_si256(EqualAvx2(b), EqualAvx2(b + 32));
    const __m256i e23 = _mm256_and_si256(EqualAvx2(b + 64), EqualAvx2(b + 96));
    const __m256i e45 = _mm256_and_si256(EqualAvx2(b + 128), EqualAvx2(b + 160));
    const __m256i e67 = _mm256_and_si256(EqualAvx2(b + 192), EqualAvx2(b + 224));
    if (OthersAvx2(_mm256_and_si256(_mm256_and_si256(e01, e23), _mm256_and_si256(e45, e67))) != 0) break;
    n -= 256;
  }
  while (n >= 128) {
    const char* b = s + n - 128;
    const __m256i e0 = EqualAvx2(b), e1 = EqualAvx2(b + 32), e2 = EqualAvx2(b + 64), e3 = EqualAvx2(b + 96);
    if (OthersAvx2(_mm256_and_si256(_mm256_and_si256(e0, e1), _mm256_and_si256(e2, e3))) != 0) {
      const std::size_t at = n - 128;
      if (const std::uint32_t m = OthersAvx2(e3)) return at + 96 + TopBitEnd(m);
      if (const std::uint32_t m = OthersAvx2(e2)) return at + 64 + TopBitEnd(m);
      if (const std::uint32_t m = OthersAvx2(e1)) return at + 32 + TopBitEnd(m);
      return at + TopBitEnd(OthersAvx2(e0));
    }
    n -= 128;
  }
  for (; n >= 32; n -= 32) {
    if (const std::uint32_t m = OthersAvx2(EqualAvx2(s + n - 32))) return n - 32 + TopBitEnd(m);
  }
  if (size >= 32) {
    const std::uint32_t m = OthersAvx2(EqualAvx2(s)) & ((std::uint32_t{1} << n) - 1);
    return m != 0 ? TopBitEnd(m) : 0;
  }
  return TrimTrailingSpaces({s, n}).size();
}

bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

#if defined(__SSE2__)
// 64 bytes a step with four 16-byte compares, then 16 at a time.
std::size_t LengthSse2(const char* s, std::size_t size) {
  const __m128i spaces = _mm_set1_epi8(' ');
  const auto equal = [&](const char* b) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), spaces);
  };
  const auto others = [](__m128i e) { return ~static_cast<std::uint32_t>(_mm_movemask_epi8(e)) & 0xFFFFu; };
  std::size_t n = size;
  while (n >= 64) {
    const char* b = s + n - 64;
    const __m128i e0 = equal(b), e1 = equal(b + 16), e2 = equal(b + 32), e3 = equal(b + 48);
    if (others(_mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3))) != 0) {
      const std::size_t at = n - 64;
      if (const std::uint32_t m = others(e3)) return at + 48 + TopBitEnd(m);
      if (const std::uint32_t m = others(e2)) return at + 32 + TopBitEnd(m);
      if (const std::uint32_t m = others(e1)) return at + 16 + TopBitEnd(m);
      return at + TopBitEnd(others(e0));
    }
    n -= 64;
  }
  for (; n >= 16; n -= 16) {
    if (const std::uint32_t m = others(equal(s + n - 16))) return n - 16 + TopBitEnd(m);
  }
  if (size >= 16) {
    const std::uint32_t m = others(equal(s)) & ((std::uint32_t{1} << n) - 1);
    return m != 0 ? TopBitEnd(m) : 0;
  }
  return TrimTrailingSpaces({s, n}).size();
}
#else
// Eight bytes at a time, then bytes.
std::size_t LengthWords(const char* s, std::size_t n) {
  constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;
  while (n >= 8) {
    std::uint64_t word;
    std::memcpy(&word, s + n - 8, 8);
    if (word != kEightSpaces) break;
    n -= 8;
  }
  return TrimTrailingSpaces({s, n}).size();
}
#endif

}  // namespace trim_passes

std::string_view TrimTrailingSpacesFast(std::string_view text) {
  using namespace trim_passes;
#if defined(DORVA_TEXT_AVX2)
  if (HasAvx2()) return text.substr(0, LengthAvx2(text.data(), text.size()));
#endif
#if defined(__SSE2__)
  return text.substr(0, LengthSse2(text.data(), text.size()));
#else
  return text.substr(0, LengthWords(text.data(), text.size()));
#endif
}

}  // namespace dorva::host
