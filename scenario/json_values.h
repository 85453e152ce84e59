// json_values.h: the conversions of one JSON value of a scenario into
// what a record field holds, by the rules of its field, and how a piece of
// the input is shown in a message. Pure functions, called by the scenario
// parser from any thread.
#ifndef DORVA_SCENARIO_JSON_VALUES_H_
#define DORVA_SCENARIO_JSON_VALUES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dorva/field_codec.hpp"
#include "scenario/scenario.h"

namespace dorva::scenario {

bool IsValidUtf8(std::string_view s);

// Shows a piece of the input in a message: quoted, control characters
// escaped (and every byte above 0x7f when the text is not valid UTF-8),
// cut after a few dozen bytes.
std::string Quote(std::string_view s);

// A number's literal text for a message, cut after a few dozen bytes.
std::string ShownNumber(std::string_view s);

// Whether a JSON number is written without a fraction or an exponent.
bool IsIntegerLiteral(std::string_view number);

// Each conversion below returns false with `why` saying what is wrong.

// A JSON number as the nearest double. A magnitude too small for a double
// rounds to zero as any decimal reading does; one too large is refused.
bool ToReal(std::string_view number, double& out, std::string& why);

// A JSON integer that fits a signed 32-bit integer.
bool ToWhole(std::string_view number, std::int32_t& out, std::string& why);

// "YYYY-MM-DD" of a Gregorian day from 0001-01-01 to 9999-12-31; "" is no
// date.
bool ToDate(std::string_view text, codec::PackedDate& out, std::string& why);

// A text of the scenario: no control character (below U+0020, tab and NUL
// included, or U+007F), since each text may reach a line of the trace;
// valid UTF-8; at most `max_bytes` bytes.
bool CheckText(std::string_view text, std::size_t max_bytes, std::string& why);

// A variable's value given as a number, as the text the look-up answers:
// an integer literal as its digits, any other number as the real's text.
bool NumberAsText(std::string_view number, std::string& out, std::string& why);

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_JSON_VALUES_H_
