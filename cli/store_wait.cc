// store_wait.cc: what a command says when it waits for a SQLite store that
// another command holds (store::SetWaitNotice): who holds it, by the lock
// the kernel lists (/proc/locks), and for how long it waits. POSIX only.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/command_line.h"
#include "cli/store_commands.h"
#include "store/store.h"

namespace dorva::cli {
namespace {

// The device and inode of `path` as /proc/locks shows them ("08:01:1234").
std::string LockKey(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  char key[64];
  std::snprintf(key, sizeof key, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return key;
}

// The process of another command that holds a write lock of the store
// `file` (on its -shm file in WAL mode, else on the database), 0 if none
// is seen. Read from /proc/locks: opening the store's files to ask would
// drop this process's own locks on them.
long Holder(const std::string& file) {
  const std::string shm = LockKey(file + "-shm");
  const std::string db = LockKey(file);
  std::ifstream locks("/proc/locks");
  long found = 0;
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string id, type, mode, access, key;
    long pid = 0;
    if (!(fields >> id >> type >> mode >> access >> pid >> key)) continue;
    if (access != "WRITE" || pid == static_cast<long>(::getpid()) || pid <= 0) continue;
    // The WAL's write lock first; the database's lock of a rollback journal.
    if (!shm.empty() && key == shm) return pid;
    if (!db.empty() && key == db) found = pid;
  }
  return found;
}

// A process's command line, its arguments joined by spaces and the
// program's directory left out; "" if it cannot be read.
std::string CommandOf(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  const std::size_t program_end = text.find('\0');
  const std::size_t slash = text.rfind('/', program_end);
  if (slash != std::string::npos) text.erase(0, slash + 1);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return text.size() > 120 ? text.substr(0, 120) + "..." : text;
}

void SayWait(const std::string& file, int most_seconds) {
  if (Quiet()) return;
  std::string who = "another command";
  if (const long pid = Holder(file); pid > 0) {
    const std::string command = CommandOf(pid);
    who += " (process " + std::to_string(pid) + (command.empty() ? "" : ": " + command) + ")";
  }
  PrintError(file + ": " + who + " is writing to the store; waiting for it, up to " +
             std::to_string(most_seconds) + " s");
}

}  // namespace

void SayWhenAStoreIsBusy() { store::SetWaitNotice(&SayWait); }

}  // namespace dorva::cli
