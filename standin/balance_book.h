// balance_book.h: what the stand-in O_SLDMSP answers. Each thread names the
// loan it is settling and its balance; a look-up for that loan's concept
// (first 4 characters) and number, trailing spaces ignored, answers it.
// Any other look-up goes to the process's fallback, else answers 0.
#ifndef DORVA_STANDIN_BALANCE_BOOK_H_
#define DORVA_STANDIN_BALANCE_BOOK_H_

#include <functional>
#include <string>
#include <string_view>

namespace dorva::standin {

// Answers look-ups of other loans: (concept, loan) with trailing spaces
// removed. Set before the calls; may be called from any calling thread.
using BalanceFallback = std::function<double(std::string_view concept_code, std::string_view loan)>;

void SetBalanceFallback(BalanceFallback fallback);

// The calling thread's current loan.
void SetCurrentBalance(std::string_view concept_code, std::string_view loan, double balance);
void ClearCurrentBalance();

// Frees what the calling thread keeps of its current loan; none is set
// until the next SetCurrentBalance.
void ReleaseCurrentBalance();

// The answer of O_SLDMSP on the calling thread.
double LookUpBalance(std::string_view concept_code, std::string_view loan);
// The same for the NUL-terminated arguments of O_SLDMSP: the current loan
// is recognised in one pass over each text, without measuring it first.
double LookUpBalance(const char* concept_code, const char* loan);

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_BALANCE_BOOK_H_
