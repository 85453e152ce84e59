/*
 * Builds JSON string text by appending to the caller's buffer one byte at a time, so a multi-byte
 * UTF-8 character passes through unchanged and earlier content stays.
 */
#include "scenario/json_string.h"

namespace dorva::scenario {

void AppendJsonEscaped(std::string& out, char ch) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto c = static_cast<unsigned char>(ch);
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      if (c < 0x20 || c == 0x7f) {
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
      } else {
        out.push_back(ch);
      }
  }
}

void AppendJsonString(std::string& out, std::string_view s) {
  out.push_back('"');
  for (const char c : s) AppendJsonEscaped(out, c);
  out.push_back('"');
}

}  // namespace dorva::scenario
