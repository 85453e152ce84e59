// Outputs on Windows: file names are UTF-8, opened through the wide API; a
// regular target is written to a temporary file beside it and put in place
// with MoveFileExW (replacing, written through) only when complete. Every
// descriptor is in binary mode: the bytes written are the bytes on disk,
// line feeds and all.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>

#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/text_windows.h"

namespace dorva::platform {
namespace {

// The temporary file's name keeps at most this much of the target's, so
// that the longest name a directory allows stays a valid target.
constexpr std::size_t kTempBaseLength = 200;

// A descriptor of the C library over `handle`, which it then owns.
int DescriptorOf(HANDLE handle) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

// Six letters and digits, different in every call of the process.
std::string UniqueSuffix() {
  static LONG counter = 0;
  unsigned long long v = (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^
                         ::GetTickCount64() * 2654435761u ^
                         static_cast<unsigned long long>(::InterlockedIncrement(&counter)) * 40503u;
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(6, 'x');
  for (char& c : s) {
    c = kDigits[v % 36];
    v /= 36;
  }
  return s;
}

}  // namespace

bool OutputFile::WriteAll(int fd, const char* p, std::size_t n, int& error) {
  while (n > 0) {
    const unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
    const int w = ::_write(fd, p, chunk);
    if (w <= 0) {
      error = w < 0 ? errno : EIO;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

int OutputFile::Close(int fd) { return ::_close(fd) == 0 ? 0 : errno; }

bool OutputFile::Open(const std::string& target, std::string& error) {
  Begin(target);
  if (target == "-") {
    ::_setmode(1, _O_BINARY);
    fd_ = 1;
    owns_fd_ = false;
    return true;
  }
  const std::wstring wide = Widen(target);
  // An existing target that is not a file on disk (NUL, CON, a pipe) is
  // written straight to; opening it is the one look at it, since opening a
  // pipe takes its connection.
  HANDLE existing = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    if (::GetFileType(existing) != FILE_TYPE_DISK) {
      fd_ = DescriptorOf(existing);
      if (fd_ < 0) {
        error = Failure("write", errno);
        return false;
      }
      owns_fd_ = true;
      return true;
    }
    ::CloseHandle(existing);
  } else {
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      error = Failure("write", EISDIR);
      return false;
    }
  }
  // A temporary file in the same directory, so that the move stays within
  // one volume.
  const std::size_t slash = target.find_last_of("/\\:");
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string prefix = dir + "." + base.substr(0, kTempBaseLength) + ".dorva-";
  SignalsHeld held;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = prefix + UniqueSuffix();
    // Shared for deletion, so that the interrupt handler can remove it while
    // it is open.
    HANDLE h = ::CreateFileW(Widen(temp).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD why = ::GetLastError();
      if (why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS) continue;
      error = Failure("create", ErrnoOf(why));
      return false;
    }
    slot_ = RegisterTempFile(temp.c_str());
    temp_ = temp;
    fd_ = DescriptorOf(h);
    owns_fd_ = fd_ >= 0;
    if (slot_ < 0 || fd_ < 0) {
      error = "cannot create " + name_ + (slot_ < 0 ? ": path too long" : ": no descriptor left");
      Discard();
      return false;
    }
    return true;
  }
  error = Failure("create", EEXIST);
  return false;
}

bool OutputFile::Publish(std::string& error) {
  if (temp_.empty()) return true;
  SignalsHeld held;
  if (!::MoveFileExW(Widen(temp_).c_str(), Widen(target_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = Failure("write", ErrnoOf(::GetLastError()));
    Discard();
    return false;
  }
  ForgetTempFile(slot_);
  slot_ = -1;
  temp_.clear();
  return true;
}

void OutputFile::Discard() {
  if (owns_fd_ && fd_ >= 0) ::_close(fd_);
  owns_fd_ = false;
  fd_ = -1;
  if (!temp_.empty()) {
    SignalsHeld held;
    ::DeleteFileW(Widen(temp_).c_str());
    ForgetTempFile(slot_);
    slot_ = -1;
    temp_.clear();
  }
}

}  // namespace dorva::platform
