// decimal_digits.h: decimal digits written two at a time from a table, for
// the texts of reals, whole numbers and dates (host/real_text.cc,
// host/trace_line.cc). Pure, callable from any thread.
#ifndef DORVA_HOST_DECIMAL_DIGITS_H_
#define DORVA_HOST_DECIMAL_DIGITS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dorva::host {

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The two digits of 0..99 at p.
inline void PutTwoDigits(char* p, unsigned v) { std::memcpy(p, kDigitPairs + std::size_t{2} * v, 2); }

// The digits of v written to end the byte before `end` (up to 20 bytes
// before it); returns where they start.
inline char* PutDigitsBefore(char* end, std::uint64_t v) {
  while (v >= 100) {
    end -= 2;
    PutTwoDigits(end, static_cast<unsigned>(v % 100));
    v /= 100;
  }
  if (v >= 10) {
    end -= 2;
    PutTwoDigits(end, static_cast<unsigned>(v));
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

}  // namespace dorva::host

#endif  // DORVA_HOST_DECIMAL_DIGITS_H_
