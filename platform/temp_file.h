// temp_file.h: the tree's one way to build a file beside its target and put
// it in place only once complete, so that a failed, interrupted or killed
// command leaves neither a half-written target nor a temporary file for
// good. Used by the outputs (platform/output_file.h) and by the creation of
// a new store; one thread per object.
//
// On Linux the file is unnamed where the file system allows (O_TMPFILE):
// a process killed outright leaves nothing, and the file gets a name only as
// it is put in place. Elsewhere, and on Windows, it is a named temporary
// `.TARGET.dorva-XXXXXX` in the target's directory, which its creator keeps
// open (a lock on POSIX, an open handle on Windows) for as long as it lives;
// a signal or a console event removes it (platform/interrupt.h), and a
// temporary whose creator is gone (killed, or the machine stopped) is
// removed by the next TempFile::Create for the same target.
//
//   platform::TempFile temp;
//   if (int e = temp.Create("out/store.db", TempFile::kNamed); e != 0) ...
//   ... build the file at temp.path(), close it ...
//   if (int e = temp.PlaceNew(); e == EEXIST) ... another creator won
#ifndef DORVA_PLATFORM_TEMP_FILE_H_
#define DORVA_PLATFORM_TEMP_FILE_H_

#include <string>
#include <string_view>
#include <utility>

namespace dorva::platform {

class TempFile {
 public:
  // kUnnamed: written through fd() only, unnamed where the file system
  // allows. kNamed: a file that something else opens by name (a database
  // engine), always named.
  enum Kind { kUnnamed, kNamed };

  TempFile() = default;
  ~TempFile() { Discard(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates the temporary beside `target`, empty, readable and writable by
  // its owner only (set the mode on fd() as wanted), after removing the
  // stale temporaries of `target`. Returns 0, or the errno of the failure
  // (ENAMETOOLONG when the name cannot be registered for the cleanup of an
  // interruption).
  int Create(const std::string& target, Kind kind);

  // Open for reading and writing until put in place or discarded. Keep it open: on POSIX it holds the lock
  // that tells a later command this temporary is alive.
  int fd() const { return fd_; }
  // The temporary's name; empty while the file is unnamed.
  const std::string& path() const { return path_; }
  bool active() const { return fd_ >= 0; }

  // Puts the file in place as the target, replacing any file there, with
  // interruptions held off. Returns 0 or the errno of the failure (then the
  // temporary is removed). A named file's engine must have closed it.
  int Replace();
  // Puts the file in place as the target only if no file is there: when one
  // appeared meanwhile, returns EEXIST and leaves the target alone, so that
  // of several creators exactly one wins. Other failures return their
  // errno. On any failure the temporary is kept: Discard it.
  int PlaceNew();
  // Closes and removes the temporary, if any is left.
  void Discard();

 private:
  // Closes the descriptor; returns 0 or the errno of a late write error.
  int CloseFd();
  // Takes the new temporary `path`, open at `fd`, registered for the
  // cleanup of an interruption; 0, or ENAMETOOLONG (then it is removed).
  int Named(std::string path, int fd);
  void Forget();

  std::string target_;
  std::string path_;  // empty while unnamed
  int fd_ = -1;
  int slot_ = -1;
};

// The prefix of the temporaries of `base` (a target's last component):
// ".BASE.dorva-", BASE cut so that the longest name a directory allows stays
// a valid target.
std::string TempPrefix(const std::string& base);

// The letters after the prefix in a temporary's name.
inline constexpr std::size_t kTempLetters = 6;

// What a database engine leaves beside a file it was given (NAME-wal, ...),
// removed with a stale temporary.
inline constexpr const char* kTempCompanions[] = {"-journal", "-wal", "-shm"};

// `target` cut after its last separator (any of `separators`): the
// directory with that separator ("" when there is none), and the name.
std::pair<std::string, std::string> SplitTarget(const std::string& target, std::string_view separators);

}  // namespace dorva::platform

#endif  // DORVA_PLATFORM_TEMP_FILE_H_
