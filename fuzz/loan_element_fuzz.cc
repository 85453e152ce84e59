// loan_element_fuzz.cc: libFuzzer target holding the plain loan reader to
// the general reader over arbitrary bytes taken as one element of the
// `loans` array. The target aborts on the first violation:
//
//   - the plain reader never writes to its text;
//   - what the plain reader takes, the general reader takes: the same
//     number of bytes, into the same loan bytes (so it never takes what the
//     general reader refuses);
//   - the element reader, which puts the two together, gives exactly what
//     the general reader gives, taken or refused.
//
// Each reader gets its own copy, NUL-terminated and padded by exactly the
// 15 readable bytes after the NUL that the readers may look at, so that
// AddressSanitizer reports a look one byte further.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "scenario/plain_loan_reader.h"
#include "scenario/scenario.h"
#include "scenario/scenario_parser.h"

namespace {

using dorva::scenario::ElementReading;
using dorva::scenario::LoanImage;

constexpr std::size_t kPadding = 16;  // the NUL and 15 more

std::unique_ptr<char[]> Copy(const std::uint8_t* data, std::size_t size) {
  auto text = std::make_unique<char[]>(size + kPadding);
  if (size > 0) std::memcpy(text.get(), data, size);
  std::memset(text.get() + size, 0, kPadding);
  return text;
}

struct Outcome {
  std::size_t taken = 0;
  LoanImage loan;
};

Outcome ByElementReader(const std::uint8_t* data, std::size_t size, ElementReading how) {
  // One array for every run: its block of loans is large to make afresh.
  static dorva::scenario::LoanArray loans;
  if (loans.empty()) loans.AppendBlank();
  loans[0] = LoanImage{};
  const auto text = Copy(data, size);
  dorva::scenario::LoanElementReader reader(loans, 0, how);
  Outcome out;
  out.taken = reader.Read(text.get());
  out.loan = loans[0];
  return out;
}

bool SameBytes(const LoanImage& a, const LoanImage& b) {
  return a.msp == b.msp && a.cmp == b.cmp && std::memcmp(&a.balance, &b.balance, sizeof a.balance) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Outcome general = ByElementReader(data, size, ElementReading::kGeneralOnly);

  Outcome plain;
  const auto text = Copy(data, size);
  plain.taken = dorva::scenario::ReadPlainLoan(text.get(), plain.loan);
  FUZZ_CHECK((size == 0 || std::memcmp(text.get(), data, size) == 0) && text[size] == '\0',
             "the plain reader leaves its text as it is");
  if (plain.taken != 0) {
    FUZZ_CHECK(general.taken == plain.taken, "what the plain reader takes, the general reader takes whole");
    FUZZ_CHECK(SameBytes(plain.loan, general.loan), "the plain reader gives the general reader's bytes");
  }

  const Outcome both = ByElementReader(data, size, ElementReading::kPlainFirst);
  FUZZ_CHECK(both.taken == general.taken, "the element reader takes what the general reader takes");
  if (general.taken != 0) FUZZ_CHECK(SameBytes(both.loan, general.loan), "the element reader's bytes");
  return 0;
}
