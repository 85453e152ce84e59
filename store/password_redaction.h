// password_redaction.h: no part of a password given in a postgresql:// URI
// in any message, whatever libpq quotes of the URI (a URI it cannot parse
// is quoted whole, an invalid token as written). Used wherever a message
// about a connection is made; any thread.
//
//   why = WithoutUriPassword(libpq_message, uri);
#ifndef DORVA_STORE_PASSWORD_REDACTION_H_
#define DORVA_STORE_PASSWORD_REDACTION_H_

#include <string>
#include <string_view>
#include <vector>

namespace dorva::store {

// Every text of `uri` that may be a password, as written and decoded:
// what follows the user name's ':' up to the first '@' before the path and
// up to the last '@' (libpq reads the first; a malformed URI may mean
// either), and every password= parameter's value.
std::vector<std::string> UriPasswords(std::string_view uri);

// `message` with every password of `passwords` replaced by ***, and every
// quoted part of it ("...") that still holds three characters in a row of
// one of them replaced whole by "***". A password shorter than three
// characters is replaced only where it is quoted.
std::string WithoutPasswords(std::string message, const std::vector<std::string>& passwords);

// Whether `text` holds three characters in a row of one of `passwords` (all
// of one shorter than three).
bool HoldsPasswordPart(std::string_view text, const std::vector<std::string>& passwords);

// Both: `message` about a connection to `uri`, fit to be shown.
std::string WithoutUriPassword(std::string message, std::string_view uri);

}  // namespace dorva::store

#endif  // DORVA_STORE_PASSWORD_REDACTION_H_
