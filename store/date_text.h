// date_text.h: dates and times as a store keeps them and as the commands
// take them: a day as "YYYY-MM-DD", a moment as UTC
// "YYYY-MM-DDTHH:MM:SS.mmmZ". Pure functions, callable from any thread.
#ifndef DORVA_STORE_DATE_TEXT_H_
#define DORVA_STORE_DATE_TEXT_H_

#include <string>
#include <string_view>

#include "dorva/field_codec.hpp"

namespace dorva::store {

// "YYYY-MM-DD" of a date field; an empty text for no date.
std::string DateText(codec::PackedDate d);

// Reads "YYYY-MM-DD" of a real Gregorian day from 0001-01-01 to
// 9999-12-31 (what a store's checks let in); false for anything else.
bool ParseDate(std::string_view text, codec::PackedDate& out);
inline bool IsDateText(std::string_view text) {
  codec::PackedDate d;
  return ParseDate(text, d);
}

// The moment now, in UTC, to the millisecond.
std::string NowUtc();

}  // namespace dorva::store

#endif  // DORVA_STORE_DATE_TEXT_H_
