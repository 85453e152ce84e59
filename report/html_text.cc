/*
 * Copies text into HTML or into a JSON string one code point at a time, escaping what would act on
 * the markup around it. Both appenders eat the view from the front: DecodeUtf8 says how many bytes
 * the next code point takes, its replacement or the original bytes go to the output, and those
 * bytes are dropped. Where the decoder gives 0, one byte is dropped and U+FFFD stands for it, so
 * malformed input still moves forward and the loops end.
 */
#include "report/html_text.h"

#include <cstddef>
#include <cstdint>

namespace dorva::report {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The length of the valid UTF-8 sequence at the start of `s` and its code
// point; 0 when the first byte does not start one (overlong forms,
// surrogates and values above U+10FFFF are not valid).
std::size_t DecodeUtf8(std::string_view s, char32_t& cp) {
  // Reads the first byte without a test, so s must not be empty; both callers check that before
  // the call.
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t n;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // min is the least code point that needs n bytes, which is how overlong forms are caught: C0 AF
  // decodes to 0x2F, below 0x80, and gives 0.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Four digits hold 16 bits. The code points passed here are ASCII, U+2028, U+2029 or U+FFFD, so
// none needs a surrogate pair.
void AppendHex4(std::string& out, unsigned v) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 0xF]);
}

}  // namespace

void AppendHtml(std::string& out, std::string_view text) {
  while (!text.empty()) {
    char32_t cp;
    std::size_t n = DecodeUtf8(text, cp);
    if (n == 0) {
      n = 1;
      cp = kReplacement;
    }
    switch (cp) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (cp < 0x20) {
          // A line feed (0x0A) becomes U+240A: tabs and line breaks too are shown as pictures and
          // do not act as white space.
          AppendUtf8(out, 0x2400 + cp);
        } else if (cp == 0x7F) {
          AppendUtf8(out, 0x2421);
        } else if (cp == kReplacement) {
          AppendUtf8(out, cp);  // also in place of a byte that starts no valid sequence
        } else {
          out.append(text.substr(0, n));
        }
    }
    text.remove_prefix(n);
  }
}

void AppendScriptString(std::string& out, std::string_view text) {
  out.push_back('"');
  while (!text.empty()) {
    // The bytes that stand for themselves (printable ASCII but the quote,
    // the backslash and < > &) taken together.
    std::size_t plain = 0;
    while (plain < text.size()) {
      const auto c = static_cast<unsigned char>(text[plain]);
      if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') break;
      ++plain;
    }
    out.append(text.substr(0, plain));
    text.remove_prefix(plain);
    if (text.empty()) break;
    char32_t cp;
    std::size_t n = DecodeUtf8(text, cp);
    if (n == 0) {
      n = 1;
      cp = kReplacement;
    }
    if (cp == '"' || cp == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x20 || cp == '<' || cp == '>' || cp == '&' || cp == 0x7F || cp == 0x2028 ||
               cp == 0x2029 || cp == kReplacement) {
      // JSON.parse turns the escape back into the character, while the HTML parser, which looks
      // for markup even between quotes, never meets it.
      AppendHex4(out, static_cast<unsigned>(cp));
    } else {
      out.append(text.substr(0, n));
    }
    text.remove_prefix(n);
  }
  out.push_back('"');
}

std::string Html(std::string_view text) {
  std::string out;
  AppendHtml(out, text);
  return out;
}

}  // namespace dorva::report
