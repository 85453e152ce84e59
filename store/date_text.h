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

// A date field as the call facts give it (FchFnlInt), which need not be a
// real date: "YYYY-MM-DD" of its day, month and year as they are (the year
// of four digits or more); "" for four zero bytes. ParseFactDate reads it
// back.
std::string FactDateText(const unsigned char packed[4]);
bool ParseFactDate(std::string_view text, unsigned char packed[4]);

// The moment now, in UTC, to the millisecond.
std::string NowUtc();

}  // namespace dorva::store

#endif  // DORVA_STORE_DATE_TEXT_H_
