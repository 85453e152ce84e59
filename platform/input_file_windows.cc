// Input files on Windows: the UTF-8 name opened through the wide API, read
// as bytes. The 32-bit program holds a scenario's loans in its 2 GiB of
// address space beside the file's read-ahead buffer, so a file larger than
// kLargestInput is refused before it is read, with the limit in the message.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/input_file.h"
#include "platform/temp_file.h"
#include "platform/text_windows.h"

namespace dorva::platform {
namespace {

// 512 << 20 is 536,870,912 bytes. A file of exactly this size is still accepted, as both checks
// use a strict comparison.
constexpr unsigned long long kLargestInput = 512ull << 20;

HANDLE HandleOf(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// A size of 0 means the total is unknown, as when ReadAll gives up partway; the text then says
// "more" instead of a count.
std::string TooLarge(unsigned long long size) {
  return "too large for the 32-bit program: " +
         (size ? std::to_string(size) + " bytes" : std::string("more")) + ", it reads at most " +
         std::to_string(kLargestInput) + " bytes (512 MiB)";
}

// After a read of no bytes from a pipe, whether its writer is still there:
// a Windows pipe gives no bytes for a write or message of none, and ends
// with ERROR_BROKEN_PIPE; a pipe that cannot be asked (a Unix one under
// Wine) ended when it gave nothing.
bool PipeStillOpen(HANDLE h) {
  if (::GetFileType(h) != FILE_TYPE_PIPE) return false;
  DWORD available = 0;
  return ::PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) != 0;
}

}  // namespace

InputFile::InputFile() = default;

InputFile::~InputFile() {
  if (handle_ != -1 && scratch_ == nullptr) ::CloseHandle(HandleOf(handle_));
}

bool InputFile::OpenScratch(std::string& error) {
  wchar_t dir[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, dir);
  const std::string base = n > 0 && n <= MAX_PATH ? Narrow(dir) : std::string(".\\");
  scratch_ = std::make_unique<TempFile>();
  if (const int failed = scratch_->Create(base + "dorva-stream", TempFile::kUnnamed); failed != 0) {
    scratch_.reset();
    error = "cannot keep a copy in " + base + ": " + std::strerror(failed);
    return false;
  }
  handle_ = ::_get_osfhandle(scratch_->fd());
  regular_ = true;
  size_ = 0;
  return true;
}

bool InputFile::OpenNamed(const std::string& path, std::string& error) {
  const std::wstring wide = Widen(path);
  // Opened before anything is asked of the name: asking a named pipe's
  // attributes may take the connection its server waits for.
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD why = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    error = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                ? "is a directory"
                : "cannot open: " + ErrorText(why);
    return false;
  }
  return Adopt(reinterpret_cast<std::intptr_t>(h), false, error);
}

bool InputFile::OpenStandardInput(std::string& error) {
  // A handle of its own, closed with this file as a named one is.
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  HANDLE h = nullptr;
  if (in == INVALID_HANDLE_VALUE || in == nullptr ||
      !::DuplicateHandle(::GetCurrentProcess(), in, ::GetCurrentProcess(), &h, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    error = "cannot open: " +
            (in == nullptr ? std::string("there is no standard input") : ErrorText(::GetLastError()));
    return false;
  }
  return Adopt(reinterpret_cast<std::intptr_t>(h), true, error);
}

bool InputFile::Adopt(std::intptr_t handle, bool standing, std::string& error) {
  const HANDLE h = HandleOf(handle);
  regular_ = ::GetFileType(h) == FILE_TYPE_DISK;
  if (regular_ && standing) {
    LARGE_INTEGER at{};
    regular_ = ::SetFilePointerEx(h, LARGE_INTEGER{}, &at, FILE_CURRENT) && at.QuadPart == 0;
  }
  size_ = 0;
  if (regular_) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h, &size)) {
      error = "cannot open: " + ErrorText(::GetLastError());
      ::CloseHandle(h);
      return false;
    }
    if (static_cast<unsigned long long>(size.QuadPart) > kLargestInput) {
      error = TooLarge(static_cast<unsigned long long>(size.QuadPart));
      ::CloseHandle(h);
      return false;
    }
    size_ = static_cast<std::size_t>(size.QuadPart);
  }
  handle_ = handle;
  return true;
}

std::ptrdiff_t InputFile::ReadAt(std::size_t offset, char* to, std::size_t n) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  const DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
  for (;;) {
    DWORD got = 0;
    // A pipe or a console reads on from where it stands.
    if (::ReadFile(HandleOf(handle_), to, want, &got, regular_ ? &at : nullptr)) {
      if (got > 0 || want == 0 || regular_ || !PipeStillOpen(HandleOf(handle_)))
        return static_cast<std::ptrdiff_t>(got);
      continue;  // a write or message of no bytes: not the end
    }
    switch (const DWORD why = ::GetLastError()) {
      case ERROR_HANDLE_EOF:
      case ERROR_BROKEN_PIPE:         // the writer is done
      case ERROR_PIPE_NOT_CONNECTED:  // the pipe's server let it go when done
        return 0;
      case ERROR_MORE_DATA:  // the first part of a message longer than `n`; the rest follows
        return static_cast<std::ptrdiff_t>(got);
      case ERROR_NO_DATA:  // a pipe in no-wait mode, empty for now
        ::Sleep(1);
        continue;
      default:
        error_ = ErrorText(why);
        return -1;
    }
  }
}

bool InputFile::ReadFully(std::size_t offset, char* to, std::size_t n) const {
  while (n > 0) {
    // Each call carries its own offset, so threads reading at once do not depend on the shared
    // file position.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    DWORD got = 0;
    const DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    if (!::ReadFile(HandleOf(handle_), to, want, &got, &at) || got == 0) return false;
    to += got;
    offset += got;
    n -= got;
  }
  return true;
}

bool InputFile::Append(const char* from, std::size_t n) {
  if (size_ + n > kLargestInput) {
    error_ = TooLarge(0);
    return false;
  }
  while (n > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(size_);
    DWORD put = 0;
    const DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    if (!::WriteFile(HandleOf(handle_), from, want, &put, &at) || put == 0) {
      error_ = ErrorText(::GetLastError());
      return false;
    }
    from += put;
    size_ += put;
    n -= put;
  }
  return true;
}

}  // namespace dorva::platform
