// decimal_total.h: DecimalTotal, an exact sum of amounts as the results
// CSV shows them: each amount enters as the decimal its shortest
// round-trip text reads (0.1 is one tenth, not the double nearest it), so
// the total is the one a spreadsheet shows for the sum of the CSV column.
// A value; one thread at a time.
#ifndef DORVA_RUN_DECIMAL_TOTAL_H_
#define DORVA_RUN_DECIMAL_TOTAL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dorva::run {

class DecimalTotal {
 public:
  // Adds (or takes off) the amount as its text shows it. An amount that is
  // not finite is never posted; it is counted apart and makes Text() "nan".
  void Add(double amount) { Put(amount, false); }
  // The same, `text` the amount's shortest text (host::FormatReal), read
  // in place of making it again.
  void Add(double amount, std::string_view text);
  void Subtract(double amount) { Put(amount, true); }
  void Add(const DecimalTotal& other);
  void Subtract(const DecimalTotal& other);
  // Adds units x 10^-decimals (a count of the currency's smallest unit).
  void AddUnits(std::int64_t units, int decimals);

  bool empty() const { return terms_.empty() && !not_finite_; }
  // The sum by the CSV's number rule: positional decimal text, a full stop
  // as decimal point, no trailing zeros, no thousands separator, a leading
  // minus sign when negative, "0" for zero.
  std::string Text() const;

 private:
  // sum = sum over terms of significand x 10^exponent. An amount enters as
  // pieces of at most 9 digits, each added to the term of its exponent, so
  // 64 bits (on every platform, 32-bit ones included) hold the sum of some
  // nine billion amounts, far more than a run has.
  struct Term {
    int exponent;
    std::int64_t significand;
  };
  void Put(double amount, bool negate);
  // Adds the decimal `text` (a finite amount's shortest text).
  void PutText(std::string_view text, bool negate);
  void AddTerm(int exponent, std::int64_t significand);

  std::vector<Term> terms_;
  bool not_finite_ = false;
};

}  // namespace dorva::run

#endif  // DORVA_RUN_DECIMAL_TOTAL_H_
