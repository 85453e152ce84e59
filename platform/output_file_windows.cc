// Outputs on Windows: file names are UTF-8, opened through the wide API; a
// regular target is written to a temporary file beside it
// (temp_file_windows.cc) and put in place only when complete. Every
// descriptor is in binary mode: the bytes written are the bytes on disk,
// line feeds and all.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>

#include "platform/output_file.h"
#include "platform/text_windows.h"

namespace dorva::platform {
namespace {

// A descriptor of the C library over `handle`, which it then owns.
int DescriptorOf(HANDLE handle) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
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

void OutputFile::StartWritingOut(int /*fd*/) {}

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
  if (const int failed = temp_.Create(target, TempFile::kUnnamed); failed != 0) {
    error = Failure("create", failed);
    return false;
  }
  fd_ = temp_.fd();
  return true;
}

}  // namespace dorva::platform
