/*
 * Two independent helpers that look at a store's name without connecting to it. One reads the
 * start of a file and sorts it into a SqliteFile value; the other has libpq split a URI and puts
 * it together again from chosen fields, falling back to the scheme alone when the result can't be
 * shown.
 */
#include "store/store_target.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "store/password_redaction.h"

namespace dorva::store {

SqliteFile ProbeSqliteFile(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return SqliteFile::kMissing;
    // `why` is written only for kUnreadable; a missing file is an answer of its own and leaves it
    // as it was.
    why = std::strerror(errno);
    return SqliteFile::kUnreadable;
  }
  static constexpr char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                       'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  char head[16];
  std::size_t got = 0;
  // A read may give fewer bytes than asked, so it goes on until 16 are there or the file ends. A
  // file of 10 bytes leaves `got` at 10 and is kNotDatabase, not kEmpty.
  while (got < sizeof head) {
    const ssize_t n = ::read(fd, head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Taken before the close, which may change errno.
      why = std::strerror(errno);
      ::close(fd);
      return SqliteFile::kUnreadable;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got == 0) return SqliteFile::kEmpty;
  if (got == sizeof head && std::memcmp(head, kHeader, sizeof head) == 0) return SqliteFile::kDatabase;
  return SqliteFile::kNotDatabase;
}

std::string ShownUri(const std::string& uri) {
  const std::string scheme = uri.substr(0, uri.find("://") + 3);
  char* err = nullptr;
  std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> options(PQconninfoParse(uri.c_str(), &err),
                                                                         PQconninfoFree);
  if (err != nullptr) PQfreemem(err);
  if (!options) return scheme + "...";
  std::string user, host, port, dbname;
  // libpq ends the array with a null keyword and leaves `val` null for an option that is not set.
  // Only these four fields are copied; the password field is not among them.
  for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    const std::string_view k = o->keyword;
    if (k == "user") user = o->val;
    if (k == "host") host = o->val;
    if (k == "port") port = o->val;
    if (k == "dbname") dbname = o->val;
  }
  std::string shown = scheme;
  if (!user.empty()) shown += user + "@";
  // A socket directory as host is shown as libpq's form of it, a query.
  const bool socket = !host.empty() && host.front() == '/';
  if (!socket) shown += host;
  if (!port.empty()) shown += ":" + port;
  shown += "/" + dbname;
  if (socket) shown += "?host=" + host;
  // A URI that libpq reads otherwise than it was meant (a password holding
  // '/' or '@') may put a part of the password in another field.
  return HoldsPasswordPart(shown, UriPasswords(uri)) ? scheme + "..." : shown;
}

}  // namespace dorva::store
