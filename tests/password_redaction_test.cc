// No part of a password given in a postgresql:// URI in any message: the
// rule's parts on tables of URIs and messages, and the command itself on
// malformed URIs, whatever the libpq it runs on says of them.
#include "store/password_redaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli_test_support.h"

namespace dorva::testing {
namespace {

// Whether `text` holds three characters in a row of `password`.
bool Leaks(const std::string& text, const std::string& password) {
  for (std::size_t i = 0; i + 3 <= password.size(); ++i) {
    if (text.find(password.substr(i, 3)) != std::string::npos) return true;
  }
  return false;
}

TEST(PasswordRedaction, UriPasswordsAreEveryReadingOfTheUri) {
  struct Case {
    const char* uri;
    std::vector<std::string> passwords;
  };
  const std::vector<Case> cases = {
      {"postgresql://payroll:S3cretPW@db.example/payk", {"S3cretPW"}},
      {"postgresql://payroll:S3cretPW@[db.example/payk", {"S3cretPW"}},
      {"postgresql://payroll:S3cret%zzPW@localhost/payk", {"S3cret%zzPW"}},
      {"postgresql://payroll:p%41ss%2Fw@localhost/payk", {"p%41ss%2Fw", "pAss/w"}},
      {"postgresql://payroll:Wq8@zzT@localhost/payk", {"Wq8", "Wq8@zzT"}},
      {"postgresql://payroll:Xq7/kz9@localhost/payk", {"Xq7/kz9"}},
      {"postgresql://payroll@localhost/payk?sslmode=require&password=Zx9%21Kq", {"Zx9%21Kq", "Zx9!Kq"}},
      {"postgresql://localhost/payk?apassword=notone", {}},
      {"postgresql://payroll@localhost/payk", {}},
      {"payk.db", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(store::UriPasswords(c.uri), c.passwords);
  }
}

TEST(PasswordRedaction, NoPartOfThePasswordIsLeftInAMessage) {
  struct Case {
    const char* name;
    std::string message;
    std::vector<std::string> passwords;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"the URI quoted whole",
       "matching \"]\" in URI: \"postgresql://payroll:S3cretPW@[db.example/payk\"",
       {"S3cretPW"},
       "matching \"]\" in URI: \"postgresql://payroll:***@[db.example/payk\""},
      {"a token quoted as written",
       "invalid percent-encoded token: \"S3cret%zzPW\"",
       {"S3cret%zzPW"},
       "invalid percent-encoded token: \"***\""},
      {"a part of it quoted",
       "invalid port number: \"zzPW\"",
       {"S3cret%zzPW"},
       "invalid port number: \"***\""},
      {"the part after an '@' read as the host",
       "could not translate host name \"zzT@localhost\" to address",
       {"Wq8", "Wq8@zzT"},
       "could not translate host name \"***\" to address"},
      {"decoded", "password \"pAss/w\" refused", {"p%41ss%2Fw", "pAss/w"}, "password \"***\" refused"},
      {"unquoted, whole",
       "auth failed with S3cretPW for payroll",
       {"S3cretPW"},
       "auth failed with *** for payroll"},
      {"a short one, quoted only",
       "value \"q\" for user \"payroll\"",
       {"q"},
       "value \"***\" for user \"payroll\""},
      {"nothing of it",
       "connection to server at \"localhost\" (127.0.0.1), port 1 failed",
       {"S3cretPW"},
       "connection to server at \"localhost\" (127.0.0.1), port 1 failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(store::WithoutPasswords(c.message, c.passwords), c.shown);
  }
}

// Through the command and the libpq it is built with: what libpq says of
// each URI (most of them malformed), and how the URI itself is named.
TEST(PasswordRedaction, TheCommandShowsNoPartOfThePasswordOfAMalformedUri) {
  struct Case {
    std::string uri;
    std::string password;
  };
  const std::vector<Case> cases = {
      {"postgresql://payroll:S3cretPW@[db.example/payk", "S3cretPW"},
      {"postgresql://payroll:S3cret%zzPW@localhost/payk", "S3cret%zzPW"},
      {"postgresql://payroll:S3cretPW@[::1/payk", "S3cretPW"},
      {"postgresql://payroll:S3cretPW@127.0.0.1:99999/payk", "S3cretPW"},
      {"postgresql://payroll:S3cretPW@127.0.0.1:1/payk?bogus=1", "S3cretPW"},
      {"postgresql://payroll:Xq7/kz9@127.0.0.1/payk", "Xq7/kz9"},
      {"postgresql://payroll:Zx9%zzKq@127.0.0.1:1/pa%zzyk", "Zx9%zzKq"},
      {"postgresql://payroll@127.0.0.1:1/payk?password=Zx9%zzKq", "Zx9%zzKq"},
      {"postgresql://payroll@127.0.0.1:1/payk?password=Zx9Kq&sslmode=bogus", "Zx9Kq"},
      {"postgresql://payroll:S3cretPW@127.0.0.1:1/payk", "S3cretPW"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    for (const char* command : {"run", "migrate"}) {
      const Outcome o = RunDorva({command, c.uri}, dir);
      EXPECT_EQ(o.status, 2);
      EXPECT_NE(o.err.find("cannot connect"), std::string::npos) << o.err;
      EXPECT_FALSE(Leaks(o.err, c.password)) << o.err;
    }
  }
}

// Wherever a URI of the command line comes back in a message (as an
// output's name, an operand, an option's value), its password does not:
// one case of each kind of message, over the commands that make it.
TEST(PasswordRedaction, NoMessageOfAnyCommandShowsThePasswordOfAUriOnTheCommandLine) {
  const std::string uri = "postgresql://payroll:Zx9Kq7Wv@127.0.0.1:1/payk";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;  // a part of the message that shows it is the kind meant
  };
  const std::vector<Case> cases = {
      {{"run", "june.json", "--output", uri}, 1, "cannot create postgresql://payroll:***@"},
      {{"run", "june.json", "--output=" + uri}, 1, "cannot create"},
      {{"run", "june.json", "--trace", uri}, 1, "cannot create"},
      {{"run", "june.json", "--loans-out", uri}, 1, "cannot create"},
      {{"run", "june.json", "--report", uri}, 1, "cannot create"},
      {{"run", "june.json", "--next-out", uri}, 1, "cannot create"},
      {{"schedule", "june.json", "--output", uri}, 1, "cannot create"},
      {{"run", uri, "--output", uri}, 2, "would overwrite the scenario"},
      {{"show", uri, "--output", uri}, 2, "would overwrite the scenario"},
      {{uri}, 2, "unknown command"},
      {{"help", uri}, 2, "unknown command"},
      {{"check", uri}, 2, "cannot connect"},
  };
  TempDir dir;
  WriteFile(dir / "june.json", R"({"period": {"F_Ini": "2026-06-01", "F_Fin": "2026-06-30"}, "loans": []})");
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const Outcome o = RunDorva(c.args, dir);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_FALSE(Leaks(o.err, "Zx9Kq7Wv")) << o.err;
  }
}

}  // namespace
}  // namespace dorva::testing
