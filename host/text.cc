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
namespace {

#if defined(DORVA_TEXT_AVX2)
// Where the processor has AVX2 (the build targets plain x86-64), whole
// blocks of 128 spaces are passed with four 32-byte compares; returns the
// length left for the narrower passes.
__attribute__((target("avx2"))) std::size_t SkipSpaceBlocksAvx2(const char* s, std::size_t n) {
  constexpr std::size_t kBlock = 128;
  const __m256i spaces = _mm256_set1_epi8(' ');
  while (n >= kBlock) {
    const char* b = s + n - kBlock;
    const __m256i e0 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), spaces);
    const __m256i e1 =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 32)), spaces);
    const __m256i e2 =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 64)), spaces);
    const __m256i e3 =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 96)), spaces);
    const __m256i all = _mm256_and_si256(_mm256_and_si256(e0, e1), _mm256_and_si256(e2, e3));
    if (_mm256_movemask_epi8(all) != -1) break;
    n -= kBlock;
  }
  return n;
}

bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

}  // namespace

// A trace record is mostly padding, 1500 bytes for a line of a hundred or
// two: 128 bytes at a time with AVX2 where there is AVX2, 64 at a time
// while a whole block is spaces, then eight at a time, then bytes.
std::string_view TrimTrailingSpacesFast(std::string_view text) {
  constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;
  constexpr std::size_t kBlock = 64;
  const char* s = text.data();
  std::size_t n = text.size();
#if defined(DORVA_TEXT_AVX2)
  if (HasAvx2()) n = SkipSpaceBlocksAvx2(s, n);
#endif
#if defined(__SSE2__)
  const __m128i spaces = _mm_set1_epi8(' ');
  while (n >= kBlock) {
    const char* b = s + n - kBlock;
    const __m128i e0 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), spaces);
    const __m128i e1 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16)), spaces);
    const __m128i e2 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 32)), spaces);
    const __m128i e3 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 48)), spaces);
    const __m128i all = _mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3));
    if (_mm_movemask_epi8(all) != 0xFFFF) break;
    n -= kBlock;
  }
#else
  while (n >= kBlock) {
    std::uint64_t differs = 0;
    for (std::size_t i = 0; i < kBlock; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, s + n - kBlock + i, 8);
      differs |= word ^ kEightSpaces;
    }
    if (differs != 0) break;
    n -= kBlock;
  }
#endif
  while (n >= 8) {
    std::uint64_t word;
    std::memcpy(&word, s + n - 8, 8);
    if (word != kEightSpaces) break;
    n -= 8;
  }
  return TrimTrailingSpaces(text.substr(0, n));
}

}  // namespace dorva::host
