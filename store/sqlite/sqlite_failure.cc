#include "store/sqlite/sqlite_failure.h"

#include <cerrno>

namespace dorva::store {

Failure SqliteFailure(sqlite3* db, int rc, const std::string& store, const std::string& doing) {
  const std::string said = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  // A store is opened by its own name only (SQLITE_OPEN_NOFOLLOW): SQLite
  // would otherwise keep its -wal and -journal files beside the link's
  // target, under names no check of an output sees.
  if (rc == SQLITE_CANTOPEN_SYMLINK) {
    return {FailureKind::kRefused,
            store + ": a symbolic link, which a store is not opened through: name the file it leads to"};
  }
  // SQLite keeps its -wal and -shm files beside the store, and needs room
  // for them even to read it.
  if ((rc & 0xff) == SQLITE_IOERR && db != nullptr && sqlite3_system_errno(db) == ENOSPC) {
    return {FailureKind::kFailed, store + ": " + doing +
                                      ": the disk is full (SQLite needs room beside the store, even to read "
                                      "it): make room and try again"};
  }
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return {FailureKind::kRefused,
              store + ": " + doing + ": the store is held by another dorva command in progress"};
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return {FailureKind::kDamaged, store + ": the store is damaged and cannot be read: " + said};
    case SQLITE_CONSTRAINT:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return {FailureKind::kRefused, store + ": " + doing + ": " + said};
    default:
      return {FailureKind::kFailed, store + ": " + doing + ": " + said};
  }
}

}  // namespace dorva::store
