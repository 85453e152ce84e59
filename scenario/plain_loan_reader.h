// plain_loan_reader.h: a reader of one element of a scenario's `loans`
// array as files plainly write it, straight into the loan's records, with
// no string built and nothing allocated. It reads only what it plainly
// knows and declines everything else, which the general reader then reads;
// called by LoanElementReader, on the thread that reads the element.
#ifndef DORVA_SCENARIO_PLAIN_LOAN_READER_H_
#define DORVA_SCENARIO_PLAIN_LOAN_READER_H_

#include <cstddef>

#include "scenario/scenario.h"

namespace dorva::scenario {

// Reads the element that starts at `text` (its '{') into `loan`, which
// must be blank, with the checks and conversions of the general reader:
// returns the bytes it took, up to and including the element's closing
// '}'. Returns 0, declining, on anything it does not plainly know: a
// string with an escape, a key it does not know or one given twice, a
// number with an exponent or of more than 15 digits, and every fault of
// any kind; `loan` then holds part of what was read and must be made blank
// again before the general reader reads the element. What it accepts the
// general reader accepts, into the same bytes.
//
// `text` is never written to; it must end with a NUL byte and stay
// readable 16 bytes past it (15 more bytes), for word-wide comparisons.
std::size_t ReadPlainLoan(const char* text, LoanImage& loan);

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_PLAIN_LOAN_READER_H_
