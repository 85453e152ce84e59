// html_text.h: a text from the scenario or the module put into a page
// where it lands: HTML text and attribute values, or a string of the inline
// script data. Whatever bytes it holds, it shows as the characters it names
// and can neither end its element nor start markup or script. Pure,
// callable from any thread.
#ifndef DORVA_REPORT_HTML_TEXT_H_
#define DORVA_REPORT_HTML_TEXT_H_

#include <string>
#include <string_view>

namespace dorva::report {

// Appends `text` for an HTML text node or a quoted attribute value: & < > "
// and ' as character references; a control character as its visible
// picture (U+2400 + code, U+2421 for DEL); a byte that is not part of valid
// UTF-8 as U+FFFD.
void AppendHtml(std::string& out, std::string_view text);

// Appends `text` as a JSON string, quotes included, safe inside a
// <script type="application/json"> element: < > & as \u escapes, so that no
// "</script" or "<!--" can form; controls, U+2028 and U+2029 escaped;
// invalid UTF-8 as \ufffd.
void AppendScriptString(std::string& out, std::string_view text);

std::string Html(std::string_view text);

}  // namespace dorva::report

#endif  // DORVA_REPORT_HTML_TEXT_H_
