// json_string.h: how a text is written inside a JSON string, one rule for
// the scenario writer and for the reader's messages: '"' and '\' after a
// backslash, the control characters (below U+0020, and U+007F) as \b \f
// \n \r \t or \u00XX, every other byte as it is. Pure, any thread.
//
//   std::string out;
//   scenario::AppendJsonString(out, "Doe, \"J\"\n");  // "Doe, \"J\"\n", quotes included
#ifndef DORVA_SCENARIO_JSON_STRING_H_
#define DORVA_SCENARIO_JSON_STRING_H_

#include <string>
#include <string_view>

namespace dorva::scenario {

// One byte of a text, escaped where it must be.
void AppendJsonEscaped(std::string& out, char c);

// `s` as a JSON string, between double quotes.
void AppendJsonString(std::string& out, std::string_view s);

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_JSON_STRING_H_
