// Temporary files on Windows: always named, `.TARGET.dorva-XXXXXX` beside
// the target, created with CREATE_NEW and held open, shared for reading,
// writing and deletion, until put in place (MoveFileExW, written through).
// A process killed outright (TerminateProcess, the task manager) leaves its
// temporary behind: the handle it held is closed by the system, so the next
// creation for the same target can open the file unshared, which no live
// holder would allow, and then deletes it on close.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/interrupt.h"
#include "platform/temp_file.h"
#include "platform/text_windows.h"

namespace dorva::platform {
namespace {

// Six letters and digits, different in every call of the process.
std::string UniqueSuffix() {
  static LONG counter = 0;
  unsigned long long v = (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^
                         ::GetTickCount64() * 2654435761u ^
                         static_cast<unsigned long long>(::InterlockedIncrement(&counter)) * 40503u;
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(kTempLetters, 'x');
  for (char& c : s) {
    c = kDigits[v % 36];
    v /= 36;
  }
  return s;
}

void RemoveStale(const std::string& dir, const std::string& base) {
  const std::string prefix = TempPrefix(base);
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(Widen(dir + prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = Narrow(found.cFileName);
    if (name.size() != prefix.size() + kTempLetters ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      continue;
    // Opened unshared only when no live creator holds it open; deleted as
    // it is closed, with the files a database engine leaves beside it.
    HANDLE h = ::CreateFileW(Widen(dir + name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    ::CloseHandle(h);
    for (const char* c : kTempCompanions) ::DeleteFileW(Widen(dir + name + c).c_str());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

}  // namespace

int TempFile::Create(const std::string& target, Kind) {
  Discard();
  target_ = target;
  const auto [dir, base] = SplitTarget(target, "/\\:");
  RemoveStale(dir, base);
  const std::string prefix = dir + TempPrefix(base);
  SignalsHeld held;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = prefix + UniqueSuffix();
    // Shared for deletion, so that the interrupt handler can remove it while
    // it is open and it can be moved into place before it is closed.
    HANDLE h = ::CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD why = ::GetLastError();
      if (why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS) continue;
      return ErrnoOf(why);
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      ::CloseHandle(h);
      ::DeleteFileW(Widen(path).c_str());
      return EMFILE;
    }
    return Named(std::move(path), fd);
  }
  return EEXIST;
}

int TempFile::CloseFd() {
  if (fd_ < 0) return 0;
  const int closed = ::_close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  return closed;
}

int TempFile::Replace() {
  if (fd_ < 0) return EBADF;
  SignalsHeld held;
  if (!::MoveFileExW(Widen(path_).c_str(), Widen(target_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const int why = ErrnoOf(::GetLastError());
    Discard();
    return why;
  }
  Forget();
  return CloseFd();
}

int TempFile::PlaceNew() {
  if (fd_ < 0) return EBADF;
  SignalsHeld held;
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
  if (!::MoveFileExW(Widen(path_).c_str(), Widen(target_).c_str(), MOVEFILE_WRITE_THROUGH))
    return ErrnoOf(::GetLastError());
  Forget();
  return CloseFd();
}

void TempFile::Discard() {
  if (fd_ < 0 && path_.empty()) return;
  SignalsHeld held;
  if (!path_.empty()) ::DeleteFileW(Widen(path_).c_str());
  Forget();
  CloseFd();
}

}  // namespace dorva::platform
