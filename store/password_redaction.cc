/*
 * Masks passwords in connection messages in two passes. UriPasswords gathers each candidate from
 * the URI, as written and percent-decoded; WithoutPasswords first replaces whole occurrences, then
 * masks quoted passages that still hold a fragment of one.
 */
#include "store/password_redaction.h"

#include <algorithm>

namespace dorva::store {
namespace {

constexpr std::string_view kMask = "***";
constexpr std::size_t kPart = 3;  // the shortest run of a password's characters taken for a part of it

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoded; an invalid escape kept as written.
std::string Decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must lie inside the text, so a '%' too near the end is copied as it is.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

void Add(std::vector<std::string>& passwords, std::string_view text) {
  // An empty password would be found in any text, and every quoted passage would be masked.
  if (text.empty()) return;
  // A message may quote either form: "p%40ss" adds itself and "p@ss". Without escapes the two are
  // equal and one is kept.
  for (const std::string& form : {std::string(text), Decoded(text)}) {
    if (std::find(passwords.begin(), passwords.end(), form) == passwords.end()) passwords.push_back(form);
  }
}

bool HoldsPart(std::string_view text, const std::string& password) {
  if (password.size() < kPart) return text.find(password) != std::string_view::npos;
  // Slides a window of three characters along the password: "secret" is looked for as "sec",
  // "ecr", "cre" and "ret".
  for (std::size_t i = 0; i + kPart <= password.size(); ++i) {
    if (text.find(std::string_view(password).substr(i, kPart)) != std::string_view::npos) return true;
  }
  return false;
}

void ReplaceAll(std::string& text, std::string_view what) {
  // The search resumes after the mask just written; a password made of asterisks would otherwise
  // match it forever.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + kMask.size()))
    text.replace(at, what.size(), kMask);
}

}  // namespace

std::vector<std::string> UriPasswords(std::string_view uri) {
  std::vector<std::string> passwords;
  const std::size_t scheme = uri.find("://");
  if (scheme == std::string_view::npos) return passwords;
  const std::string_view rest = uri.substr(scheme + 3);
  const std::size_t colon = rest.find(':');
  if (colon != std::string_view::npos) {
    const std::size_t path = rest.find_first_of("/?");
    // For "ana:p@ss/x@host/db" the first '@' gives "p" and the last gives "p@ss/x"; both are kept.
    const std::size_t first_at = rest.substr(0, path).find('@');
    const std::size_t last_at = rest.substr(0, rest.find('?')).rfind('@');
    for (const std::size_t at : {first_at, last_at}) {
      // An '@' before the colon means the colon belongs to the host and port, as in
      // "ana@host:5432".
      if (at != std::string_view::npos && at > colon) Add(passwords, rest.substr(colon + 1, at - colon - 1));
    }
  }
  // Every parameter named password, wherever a '?' or '&' starts one.
  for (std::size_t at = rest.find("password="); at != std::string_view::npos;
       at = rest.find("password=", at + 1)) {
    if (at > 0 && rest[at - 1] != '?' && rest[at - 1] != '&') continue;
    const std::size_t value = at + 9;
    // With no '&' left, the count is still larger than what remains, and substr stops at the end
    // of the URI.
    Add(passwords, rest.substr(value, rest.find('&', value) - value));
  }
  return passwords;
}

std::string WithoutPasswords(std::string message, const std::vector<std::string>& passwords) {
  std::vector<std::string> longest_first = passwords;
  // Longest first, because replacing "abc" before "abcdef" would leave "***def" in the message.
  std::sort(longest_first.begin(), longest_first.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& p : longest_first) {
    // Replacing one or two characters everywhere would garble ordinary words, so short passwords
    // are left to the quoted pass.
    if (p.size() >= kPart) ReplaceAll(message, p);
  }
  // The quoted parts: what libpq quotes is taken from the URI.
  for (std::size_t open = message.find('"'); open != std::string::npos;) {
    const std::size_t close = message.find('"', open + 1);
    if (close == std::string::npos) break;
    std::string_view quoted = std::string_view(message).substr(open + 1, close - open - 1);
    if (quoted != kMask && HoldsPasswordPart(quoted, longest_first)) {
      message.replace(open + 1, quoted.size(), kMask);
      // Steps over the opening quote, the mask and the closing quote, so that the next search
      // finds an opening quote again.
      open += kMask.size() + 2;
    } else {
      open = close + 1;
    }
    open = message.find('"', open);
  }
  return message;
}

bool HoldsPasswordPart(std::string_view text, const std::vector<std::string>& passwords) {
  for (const std::string& p : passwords) {
    if (HoldsPart(text, p)) return true;
  }
  return false;
}

std::string WithoutUriPassword(std::string message, std::string_view uri) {
  return WithoutPasswords(std::move(message), UriPasswords(uri));
}

}  // namespace dorva::store
