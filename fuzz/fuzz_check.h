// fuzz_check.h: how the fuzz targets check a property of what they read:
// when `cond` does not hold, FUZZ_CHECK says which property failed and
// where, then aborts, so that libFuzzer keeps the input that broke it.
#ifndef DORVA_FUZZ_FUZZ_CHECK_H_
#define DORVA_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond, what)                                                             \
  do {                                                                                     \
    if (!(cond)) {                                                                         \
      std::fprintf(stderr, "%s:%d: violated: %s (%s)\n", __FILE__, __LINE__, what, #cond); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

#endif  // DORVA_FUZZ_FUZZ_CHECK_H_
